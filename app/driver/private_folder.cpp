// A uniquely named folder under the system's temporary folder.
#include "app/driver/private_folder.h"

#include "app/driver/output_names.h"
#include "platform/file_system.h"

std::string makePrivateTempFolder()
{
    const std::string folder = platform::createTempFolder("QrlManager-");
    return folder.empty() ? folder : withTrailingDelimiter(folder);
}
