/*
 * Converts between template headers and their encoded bytes, in memory or on disk, so that a test
 * can write a header directly and decode one back.
 */
#include "template_files.h"

namespace quorvel::support {

Bytes TemplateBytes(const TemplateHeader& header)
{
    const auto bytes = EncodeTemplate(header);
    return Bytes(bytes.begin(), bytes.end());
}

void WriteTemplateFile(const std::string& path, const TemplateHeader& header)
{
    WriteBytes(path, TemplateBytes(header));
}

TemplateHeader TemplateOnDisk(const std::string& path)
{
    const Bytes bytes = ReadBytes(path);
    return DecodeTemplate(bytes.data(), bytes.size(), path);
}

}  // namespace quorvel::support
