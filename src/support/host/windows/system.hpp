// Every Win32 call of the Windows host, through one table of its own, as
// (name, function): the programs never change it; a test build replaces
// entries to fail, count or end at a call, so that the code it proves is the
// code that ships. An entry costs what a call into a system DLL costs anyway:
// one load of the function's address.
#pragma once

#include <windows.h>
#include <sddl.h>

// Each call with what it answers when it fails (GetLastError then tells
// why), and the calls that have no failure to answer.
#define ZELQ_WINDOWS_CALLS(FAILING, STEADY)                              \
  FAILING(CreateFileW, INVALID_HANDLE_VALUE)                             \
  FAILING(ReadFile, FALSE)                                               \
  FAILING(WriteFile, FALSE)                                              \
  FAILING(SetFilePointerEx, FALSE)                                       \
  FAILING(SetEndOfFile, FALSE)                                           \
  FAILING(FlushFileBuffers, FALSE)                                       \
  FAILING(CloseHandle, FALSE)                                            \
  FAILING(DeleteFileW, FALSE)                                            \
  FAILING(ReplaceFileW, FALSE)                                           \
  FAILING(MoveFileExW, FALSE)                                            \
  FAILING(GetFileAttributesW, INVALID_FILE_ATTRIBUTES)                   \
  FAILING(GetFileType, FILE_TYPE_UNKNOWN)                                \
  FAILING(GetFileInformationByHandle, FALSE)                             \
  FAILING(SetFileInformationByHandle, FALSE)                             \
  FAILING(GetFinalPathNameByHandleW, 0)                                  \
  FAILING(GetFullPathNameW, 0)                                           \
  FAILING(GetModuleFileNameW, 0)                                         \
  FAILING(MultiByteToWideChar, 0)                                        \
  FAILING(CreateMutexW, nullptr)                                         \
  FAILING(ReleaseMutex, FALSE)                                           \
  FAILING(WaitForSingleObject, WAIT_FAILED)                              \
  FAILING(WaitForMultipleObjects, WAIT_FAILED)                           \
  FAILING(SignalObjectAndWait, WAIT_FAILED)                              \
  FAILING(CreateEventW, nullptr)                                         \
  FAILING(SetEvent, FALSE)                                               \
  FAILING(ResetEvent, FALSE)                                             \
  FAILING(CreateThread, nullptr)                                         \
  FAILING(GetStdHandle, INVALID_HANDLE_VALUE)                            \
  FAILING(GetConsoleMode, FALSE)                                         \
  FAILING(SetConsoleMode, FALSE)                                         \
  FAILING(SetConsoleCtrlHandler, FALSE)                                  \
  FAILING(GetConsoleScreenBufferInfo, FALSE)                             \
  FAILING(SetConsoleCursorPosition, FALSE)                               \
  FAILING(WriteConsoleW, FALSE)                                          \
  FAILING(FillConsoleOutputCharacterW, FALSE)                            \
  FAILING(FillConsoleOutputAttribute, FALSE)                             \
  FAILING(ScrollConsoleScreenBufferW, FALSE)                             \
  FAILING(ReadConsoleInputW, FALSE)                                      \
  FAILING(FlushConsoleInputBuffer, FALSE)                                \
  FAILING(FindFirstFileExW, INVALID_HANDLE_VALUE)                        \
  FAILING(FindNextFileW, FALSE)                                          \
  FAILING(FindClose, FALSE)                                              \
  FAILING(GetFileSecurityW, FALSE)                                       \
  FAILING(GetSecurityDescriptorOwner, FALSE)                             \
  FAILING(OpenProcessToken, FALSE)                                       \
  FAILING(GetTokenInformation, FALSE)                                    \
  FAILING(ConvertSidToStringSidW, FALSE)                                 \
  STEADY(CompareStringOrdinal)                                           \
  STEADY(EqualSid)                                                       \
  STEADY(IsWellKnownSid)                                                 \
  STEADY(GetCurrentProcess)                                              \
  STEADY(LocalFree)                                                      \
  STEADY(GetLastError)                                                   \
  STEADY(SetErrorMode)                                                   \
  STEADY(SetUnhandledExceptionFilter)                                    \
  STEADY(GetTickCount64)                                                 \
  STEADY(Sleep)                                                          \
  STEADY(ExitProcess)

namespace zelq::host::windows {

struct SystemCalls {
#define ZELQ_WINDOWS_CALL_ENTRY(name, ...) decltype(&::name) name;
  ZELQ_WINDOWS_CALLS(ZELQ_WINDOWS_CALL_ENTRY, ZELQ_WINDOWS_CALL_ENTRY)
#undef ZELQ_WINDOWS_CALL_ENTRY
};

// The system's own functions, set before any code runs.
extern SystemCalls win32;

}  // namespace zelq::host::windows
