// Joining E57 files: the first file's XML tree is the frame, its scans and pictures emptied and
// refilled with those of every file in turn, each binary section copied as it is met.
#include "e57/scan_merge.h"

#include "e57/e57_layout.h"
#include "e57/e57_writer.h"
#include "platform/little_endian.h"

#include <tinyxml2.h>

#include <cstring>
#include <optional>

namespace e57 {
namespace {

using qlsCore::loadLE;

// The XML section of the file, or empty with error set.
std::string readXml(PagedReader& reader, std::string& error)
{
    e57Format::FileHeaderRecord header{};
    if (!reader.read(0, &header, sizeof(header))) {
        error = reader.error();
        return {};
    }
    if (std::memcmp(header.signature, "ASTM-E57", sizeof(header.signature)) != 0) {
        error = "is not an E57 file";
        return {};
    }
    uint64_t start = 0;
    const uint64_t length = loadLE<uint64_t>(header.xmlLogicalLength);
    if (!logicalOffset(loadLE<uint64_t>(header.xmlPhysicalOffset), start) || length == 0 ||
        start > reader.logicalLength() || length > reader.logicalLength() - start) {
        error = "its XML section lies outside the file";
        return {};
    }
    std::string xml(size_t(length), '\0');
    if (!reader.read(start, xml.data(), xml.size())) {
        error = reader.error();
        return {};
    }
    return xml;
}

// Copies the binary section of every blob and compressed vector below element and points its
// fileOffset at the copy; false with error set when one cannot be copied.
bool copySections(tinyxml2::XMLElement* element, PagedReader& reader, FileWriter& writer, std::string& error)
{
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* type = child->Attribute("type");
        if (type && (std::strcmp(type, "Blob") == 0 || std::strcmp(type, "CompressedVector") == 0)) {
            int64_t offset = -1;
            if (child->QueryInt64Attribute("fileOffset", &offset) != tinyxml2::XML_SUCCESS || offset < 0) {
                error = std::string("a ") + type + " without its file offset";
                return false;
            }
            const std::optional<uint64_t> copied = writer.copySection(reader, uint64_t(offset), error);
            if (!copied)
                return false;
            child->SetAttribute("fileOffset", int64_t(*copied));
        }
        if (!copySections(child, reader, writer, error))
            return false;
    }
    return true;
}

} // namespace

std::string mergeFiles(const std::vector<std::string>& inputs, platform::BufferedWriter& out)
{
    if (inputs.empty())
        return "no files to join";
    FileWriter writer(out);
    tinyxml2::XMLDocument merged;
    tinyxml2::XMLElement* scans = nullptr;
    tinyxml2::XMLElement* pictures = nullptr;
    std::string guids;
    for (const std::string& input : inputs) {
        PagedReader reader(input);
        std::string error = reader.error();
        const std::string xml = error.empty() ? readXml(reader, error) : std::string();
        tinyxml2::XMLDocument document;
        if (error.empty() && document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
            error = "its XML cannot be read";
        const tinyxml2::XMLElement* root = error.empty() ? document.RootElement() : nullptr;
        const tinyxml2::XMLElement* data3D = root ? root->FirstChildElement("data3D") : nullptr;
        if (error.empty() && !data3D)
            error = "holds no scans";
        if (!error.empty())
            return input + ": " + error;
        if (!scans) {
            // The first file lends the root's fields; its lists are filled again below.
            document.DeepCopy(&merged);
            scans = merged.RootElement()->FirstChildElement("data3D");
            scans->DeleteChildren();
            pictures = merged.RootElement()->FirstChildElement("images2D");
            if (pictures)
                pictures->DeleteChildren();
            else
                pictures = merged.RootElement()->InsertNewChildElement("images2D");
            pictures->SetAttribute("type", "Vector");
            pictures->SetAttribute("allowHeterogeneousChildren", "1");
        }
        const tinyxml2::XMLElement* images2D = root->FirstChildElement("images2D");
        for (const tinyxml2::XMLElement* list : {data3D, images2D}) {
            if (!list)
                continue;
            tinyxml2::XMLElement* target = list == data3D ? scans : pictures;
            for (const tinyxml2::XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
                auto* copy = child->DeepClone(&merged)->ToElement();
                target->InsertEndChild(copy);
                if (!copySections(copy, reader, writer, error))
                    return input + ": " + error;
                if (const tinyxml2::XMLElement* guid = child->FirstChildElement("guid"); guid && guid->GetText())
                    guids += guid->GetText();
            }
        }
    }
    tinyxml2::XMLElement* root = merged.RootElement();
    // The joined file is a file of its own; no station's position stands for all of them.
    if (tinyxml2::XMLElement* guid = root->FirstChildElement("guid"))
        guid->SetText(newGuid("e57Root " + guids).c_str());
    if (tinyxml2::XMLElement* metadata = root->FirstChildElement("coordinateMetadata"))
        metadata->SetText("");
    tinyxml2::XMLPrinter printer;
    merged.Print(&printer);
    if (!writer.finish(std::string(printer.CStr(), size_t(printer.CStrSize() - 1))))
        return "the joined file cannot be written";
    return {};
}

} // namespace e57
