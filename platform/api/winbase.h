// Kernel services of the platform: files, errors, modules and libraries,
// code-page conversion and local time.
//
// Promises (kept by platform/ on POSIX):
//  - paths use backslashes and one root; GetModuleFileNameW gives the
//    executable's real path with '\' for '/';
//  - share modes are enforced between processes (32 on a conflict);
//  - FlushFileBuffers puts what was written through the handle on stable
//    storage, and for a file the handle created, its directory entry; nothing
//    else syncs by itself but deleting a file, which syncs its directory;
//  - WriteFile writes all bytes or fails (a failed write leaves the file's
//    length as it was); with an OVERLAPPED whose Offset and OffsetHigh are
//    both 0xFFFFFFFF it appends at the file's end as it is at the moment of
//    the write (another process may have emptied it meanwhile);
//  - CreateFileW with no access (0) gives a handle that only asks about the
//    file (GetFileInformationByHandle, CloseHandle): on POSIX it holds no
//    descriptor and its answers are those of the moment of the open;
//  - GetFileInformationByHandle names the file (volume serial and file
//    index) and counts its links (0 once it was deleted);
//  - libraries load only from the program's own directory.
#pragma once

#include "wintypes.h"

// Error codes (GetLastError).
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_DUP_NAME 52
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206

// CreateFileW.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// SetFilePointer.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, void* security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The overlapped argument of WriteFile: only its offset is used, the handle
// stays synchronous. Offset = OffsetHigh = 0xFFFFFFFF writes at the end.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);

// GetFileInformationByHandle.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName);
// MoveFileExW: REPLACE_EXISTING puts the file in place of one of the new name
// in one step; WRITE_THROUGH returns only when the move is on stable storage.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);

// Free space of the volume that holds the folder, in bytes: what the calling
// account may use, the volume's size, and all that is free. Any out may be null.
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    unsigned long long QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeToCaller,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFree);

// Holds the folder for this process alone until the process ends: the same
// call of another process then fails with ERROR_SHARING_VIOLATION, and
// nothing done to the folder's entries (a file deleted, moved, made or
// changed) lets go of the hold; the system drops it when the process ends,
// however it ends. FALSE with the last error when it cannot be held (5 when
// the account may not). Where an open file cannot be deleted or moved
// (Windows) the hold is the folder's file lockFileName, created when missing
// and kept open with no sharing; where it can (POSIX) it is a lock on the
// folder itself, and lockFileName is not made.
BOOL HoldFolderAlone(LPCWSTR folder, LPCWSTR lockFileName);
DWORD GetLastError(void);
void SetLastError(DWORD error);

// Modules and libraries. A null name gives the running executable.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
BOOL FreeLibrary(HMODULE module);

// Code pages: the ANSI code page is Windows-1252, every byte mapped.
#define CP_ACP 0
#define CP_UTF8 65001
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst,
                        int dstLen, LPCSTR defaultChar, BOOL* usedDefault);

// Local time.
void GetLocalTime(SYSTEMTIME* time);
