#pragma once
// Template files as tests make and read them, bypassing the operations.

#include "file_bytes.h"
#include "formats/template_format.h"

#include <string>

namespace quorvel::support {

Bytes TemplateBytes(const TemplateHeader& header);
void WriteTemplateFile(const std::string& path, const TemplateHeader& header);
TemplateHeader TemplateOnDisk(const std::string& path);

}  // namespace quorvel::support
