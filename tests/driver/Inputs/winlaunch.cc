// Test helper for the Windows build under Wine: starts the driver named by
// TOLVEX_WINE_PROGRAM with this program's own command line tail, unchanged.
//
// Wine does not hand TEMP and TMP from the Unix environment to a Windows
// program (the prefix's registry supplies them), so the lit wrapper passes
// a test's values as TOLVEX_WINE_TEMP / TOLVEX_WINE_TMP and this helper puts
// them in place: when either is given, TEMP and TMP become exactly what the
// test set (one left unset stays unset).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool carried(const wchar_t* carrier, std::wstring& value) {
  const DWORD n = GetEnvironmentVariableW(carrier, nullptr, 0);
  if (n == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;  // set but empty
  value.resize(n);
  const DWORD got = GetEnvironmentVariableW(carrier, value.data(), n);
  value.resize(got);
  return true;
}

// The command line after the program-name word, by the run-time's rule for
// that word (quoted up to the next quote, else up to the first blank).
const wchar_t* command_tail(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// Ctrl-C reaches the driver itself; this helper only waits for it.
BOOL WINAPI keep_waiting(DWORD) { return TRUE; }

}  // namespace

int main() {
  std::wstring program;
  if (!carried(L"TOLVEX_WINE_PROGRAM", program) || program.empty()) return 125;
  std::wstring temp, tmp;
  const bool has_temp = carried(L"TOLVEX_WINE_TEMP", temp);
  const bool has_tmp = carried(L"TOLVEX_WINE_TMP", tmp);
  if (has_temp || has_tmp) {
    SetEnvironmentVariableW(L"TEMP", has_temp ? temp.c_str() : nullptr);
    SetEnvironmentVariableW(L"TMP", has_tmp ? tmp.c_str() : nullptr);
  }
  for (const wchar_t* v : {L"TOLVEX_WINE_PROGRAM", L"TOLVEX_WINE_TEMP", L"TOLVEX_WINE_TMP"})
    SetEnvironmentVariableW(v, nullptr);

  std::wstring line = L"\"" + program + L"\"";
  const wchar_t* tail = command_tail(GetCommandLineW());
  if (*tail) line += std::wstring(L" ") + tail;

  SetConsoleCtrlHandler(keep_waiting, TRUE);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    // Said, so that a driver that never started is not taken for one that
    // printed nothing.
    std::fwprintf(stderr, L"winlaunch: CreateProcess failed: error %lu\n", GetLastError());
    return 126;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
