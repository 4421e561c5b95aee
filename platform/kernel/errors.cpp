// The last error of the kernel services (per thread, as on the terminal) and
// the translation of host errno values into the platform's error codes.
#include "fileops.h"
#include "kernel.h"

#include <cerrno>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;

// ENOENT means "file not found" when the directory exists, else "path not found".
DWORD MissingOf(const char* hostPath) {
    if (!hostPath) return ERROR_FILE_NOT_FOUND;
    std::string dir = KernelHostDirectory(hostPath);
    struct stat st;
    if (kernelFs.statPath(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_PATH_NOT_FOUND;
}
} // namespace

DWORD GetLastError(void) {
    return lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}

DWORD KernelErrorOfErrno(int error, KernelCall call, const char* hostPath) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return MissingOf(hostPath);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EAGAIN:
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return call == kCallOther ? ERROR_INVALID_PARAMETER : ERROR_GEN_FAILURE;
    default:
        if (call == kCallWrite) return ERROR_WRITE_FAULT;
        if (call == kCallRead) return ERROR_READ_FAULT;
        return ERROR_GEN_FAILURE;
    }
}

DWORD KernelFailFromErrno(KernelCall call, const char* hostPath) {
    DWORD code = KernelErrorOfErrno(errno, call, hostPath);
    SetLastError(code);
    return code;
}
