// Test helper for the launcher: a real program to start.
//   talmek_echo_arguments ARG...      prints each argument it received (after its own name) as
//                                     the hexadecimal of its UTF-8 bytes, one per line, on its
//                                     standard output, "fin" on its standard error, exits with 7
//   talmek_echo_arguments --volume N  writes N bytes to each output, alternating, exits with 0
//   talmek_echo_arguments --dormir    sleeps 60 s
// On Windows the arguments are read back from the wide command line with CommandLineToArgvW,
// the parser every Windows program's runtime follows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
#if defined(_WIN32)
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** larges = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> r;
  for (int i = 1; i < n; ++i) {
    const int t = ::WideCharToMultiByte(CP_UTF8, 0, larges[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(t > 0 ? t - 1 : 0), '\0');
    if (t > 1) ::WideCharToMultiByte(CP_UTF8, 0, larges[i], -1, s.data(), t, nullptr, nullptr);
    r.push_back(std::move(s));
  }
  ::LocalFree(larges);
  return r;
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() == 2 && args[0] == "--volume") {
    const long n = std::atol(args[1].c_str());
    const std::string bloc(4096, 'o'), blocErreur(4096, 'e');
    for (long fait = 0; fait < n; fait += 4096) {
      const std::size_t t = static_cast<std::size_t>(std::min<long>(4096, n - fait));
      std::fwrite(bloc.data(), 1, t, stdout);
      std::fwrite(blocErreur.data(), 1, t, stderr);
    }
    return 0;
  }
  if (args.size() == 1 && args[0] == "--dormir") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  static const char* hex = "0123456789abcdef";
  for (const std::string& a : args) {
    std::string ligne;
    for (unsigned char c : a) {
      ligne.push_back(hex[c >> 4]);
      ligne.push_back(hex[c & 15]);
    }
    std::printf("%s\n", ligne.c_str());
  }
  std::fputs("fin", stderr);
  return 7;
}
