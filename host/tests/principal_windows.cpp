// Entry point of the GoogleTest suites on Windows (and under Wine). A crash must end the process
// with a failure status: no error dialog, no debugger, no "program stopped working" box that
// waits forever, and never an exit status of 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

constexpr UINT kStatutPlantage = 3;

LONG WINAPI filtreExceptions(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 0;
  std::fprintf(stderr, "\nException non gérée 0x%08lx : suite interrompue.\n", static_cast<unsigned long>(code));
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), kStatutPlantage);
  return EXCEPTION_EXECUTE_HANDLER;
}

void surAbandon(int) {
  std::fputs("\nabort() : suite interrompue.\n", stderr);
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), kStatutPlantage);
}

}  // namespace

int main(int argc, char** argv) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(filtreExceptions);
  std::signal(SIGABRT, surAbandon);
  std::set_terminate([] { surAbandon(SIGABRT); });
  // Output goes to pipes under ctest: unbuffered so that nothing is lost when a test crashes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
