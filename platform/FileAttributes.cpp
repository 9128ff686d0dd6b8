// File attributes in the Windows numbering, derived from the file's type, owner permission and name.
#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace tarvo::platform {

uint32_t FileAttributes(const std::filesystem::path &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        attributes |= kAttrArchive;
    else
        attributes |= kAttrSystem; // devices, pipes and sockets: nothing a backup can read as a file
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= kAttrReadOnly;
    std::string name = path.filename().string();
    if (name.empty())
        name = path.parent_path().filename().string(); // "folder/" names the folder itself
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= kAttrHidden;
    return attributes;
}

} // namespace tarvo::platform
