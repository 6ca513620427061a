/*
 * Turns an errno value into a message for the user: fixed Chinese text for the usual file errors,
 * with EACCES and EPERM sharing one, and std::strerror's text for any other number.
 */
#include "notify/failure_text.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "文件夹或文件不存在";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "只读的文件系统";
        case ENOSPC:
            return "磁盘空间不足";
        case EISDIR:
            return "这是一个文件夹";
        case ENOTDIR:
            return "路径中有一段不是文件夹";
        case ENAMETOOLONG:
            return "文件名太长";
        default:
            return std::strerror(errorNumber);
    }
}
