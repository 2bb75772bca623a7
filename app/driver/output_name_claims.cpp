// Claims of output names through markers made with O_CREAT|O_EXCL.
#include "app/driver/output_name_claims.h"

#include "app/driver/output_names.h"
#include "platform/file_io.h"
#include "platform/last_error.h"

#include <cerrno>

bool OutputNameClaims::claim(const std::string& path) const
{
    if (claimsFolder.empty())
        return true;
    const std::string name = fileNameOf(path);
    if (path != outputFolder + name)
        return true;
    const int marker = platform::openFile((claimsFolder + name).c_str(), platform::Access::Write,
                                          platform::Creation::CreateNew);
    // Only a name another process holds is refused: a claims folder that cannot take markers
    // must not turn every name away.
    if (marker == platform::invalidFile)
        return platform::lastError() != EEXIST;
    platform::closeFile(marker);
    return true;
}
