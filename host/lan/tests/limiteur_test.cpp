/*
 * Checks LimiteurTentatives, which turns failed attempts into a wait in milliseconds that is
 * counted per address and per account. Each call takes the current time as an argument, so the
 * tests move time forward by hand. The cases cover doubling up to a ceiling, forgetting after a
 * quiet period, clearing on success, sparing a recently trusted device and bounding how many
 * entries are kept.
 */
#include <gtest/gtest.h>

#include "lan/limiteur.h"

namespace talmek::lan {
namespace {

// Base instant in milliseconds. Only differences from it matter, because the limiter reads no
// clock of its own.
constexpr std::int64_t T0 = 1'700'000'000'000;

TEST(Limiter, AddressFreeThenWaitDoublesUpToCap) {
  LimiteurTentatives l;
  std::int64_t t = T0;
  // Each of the first five failures is checked before it is recorded, so this loop proves they add
  // no wait.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(l.attenteAdresse("10.0.0.9", t), 0) << i;
    l.echecAdresse("10.0.0.9", t);
  }
  EXPECT_EQ(l.attenteAdresse("10.0.0.9", t), 0) << "five failures cost nothing";
  // Each further failure (made once allowed) doubles the wait: 1 s, 2 s, 4 s, ... up to 15 min.
  std::int64_t attendu = 1000;
  // Expected waits are 1000 ms doubled each round: 512,000 ms at round 9. Round 10 would give
  // 1,024,000 ms, which is above 900,000 ms, so rounds 10 to 13 stay at the ceiling.
  for (int i = 0; i < 14; ++i) {
    l.echecAdresse("10.0.0.9", t);
    EXPECT_EQ(l.attenteAdresse("10.0.0.9", t), std::min<std::int64_t>(attendu, 15 * 60 * 1000)) << i;
    // Moving time forward by exactly the wait, then seeing zero on the next line, shows that the
    // hold ends at that very instant.
    t += l.attenteAdresse("10.0.0.9", t);
    // Once the wait has ended, the next failure lands while the address is allowed, which is what
    // the doubling assumes.
    EXPECT_EQ(l.attenteAdresse("10.0.0.9", t), 0);
    attendu *= 2;
  }
  EXPECT_EQ(l.attenteAdresse("10.0.0.8", t), 0) << "other addresses are not held";
}

// The account counter grows whatever address the failures come from. A trust recorded by succes
// exempts only that account's recorded address.
TEST(Limiter, AccountShortCapAndKnownAddressSpared) {
  LimiteurTentatives l;
  std::int64_t t = T0;
  l.succes("c-alice", "192.168.1.20", t);  // alice's own phone
  for (int i = 0; i < 30; ++i) {
    // A stranger tries from many addresses: the account counter grows.
    l.echecCompte("c-alice", t);
    // Time moves forward by the account wait seen from the stranger's address, so each later
    // failure is made while the account is allowed.
    t += l.attenteCompte("c-alice", "192.168.1.66", t);
  }
  l.echecCompte("c-alice", t);
  EXPECT_EQ(l.attenteCompte("c-alice", "192.168.1.66", t), 60 * 1000) << "the account wait stays at its ceiling";
  EXPECT_EQ(l.attenteCompte("c-alice", "192.168.1.20", t), 0) << "a device that logged in recently is not held";
  // 25 hours after the last failures. The trust from the success recorded at T0 has lapsed by
  // then.
  const std::int64_t lendemain = t + 25LL * 3600 * 1000;
  // Six failures at one instant are more than the five free attempts, so a wait appears even if
  // the earlier count was forgotten.
  for (int i = 0; i < 6; ++i) l.echecCompte("c-alice", lendemain);
  EXPECT_GT(l.attenteCompte("c-alice", "192.168.1.20", lendemain), 0) << "that trust lasts a day";
}

TEST(Limiter, ForgottenAfterQuarterHourWithoutFailure) {
  LimiteurTentatives l;
  std::int64_t t = T0;
  for (int i = 0; i < 6; ++i) l.echecAdresse("a", t);
  EXPECT_GT(l.attenteAdresse("a", t), 0);
  // One millisecond past the 15-minute quiet period, so the address entry is dropped before this
  // failure is counted.
  t += 15 * 60 * 1000 + 1;
  l.echecAdresse("a", t);  // counted from zero again: within the free attempts
  EXPECT_EQ(l.attenteAdresse("a", t), 0);
}

TEST(Limiter, SuccessClears) {
  LimiteurTentatives l;
  for (int i = 0; i < 6; ++i) {
    l.echecAdresse("a", T0);
    l.echecCompte("c", T0);
  }
  EXPECT_GT(l.attenteAdresse("a", T0), 0);
  l.succes("c", "a", T0);
  EXPECT_EQ(l.attenteAdresse("a", T0), 0);
  EXPECT_EQ(l.attenteCompte("c", "b", T0), 0);
}

// With room for only 8 entries, 100 addresses fail at rising instants T0+i. The entry for the
// oldest address must have been evicted.
TEST(Limiter, EntryCountBounded) {
  ReglesLimitation r;
  r.entreesMax = 8;
  LimiteurTentatives l(r);
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k < 6; ++k) l.echecAdresse("10.0.0." + std::to_string(i), T0 + i);
  // The most recent ones are still held; the oldest were forgotten.
  EXPECT_GT(l.attenteAdresse("10.0.0.99", T0 + 99), 0);
  EXPECT_EQ(l.attenteAdresse("10.0.0.0", T0 + 99), 0);
}

}  // namespace
}  // namespace talmek::lan
