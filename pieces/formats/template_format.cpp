/*
 * Converts a template between its header struct and its bytes on disk. Writing encodes the whole
 * header before the file is touched; reading decodes what the file returned and ignores bytes
 * after FirstNumber.
 */
#include "formats/template_format.h"

#include "formats/little_endian.h"
#include "os/errors.h"
#include "os/file_system.h"

#include <algorithm>

namespace quorvel {

std::vector<unsigned char> EncodeTemplate(const TemplateHeader& header)
{
    const std::size_t n = header.SourcePath.size();
    // The length field has 16 bits, so the cast below would cut a longer path's length.
    if (n > kLongestRecordedPath)
        throw Refusal("The path is too long to be recorded in a template (" + std::to_string(n) + " bytes, at most " +
                      std::to_string(kLongestRecordedPath) + ")");
    std::vector<unsigned char> bytes(kTemplateFixedSize + n);
    PutLittleEndian<std::int32_t>(&bytes[0], header.SourceLength);
    PutLittleEndian<std::uint16_t>(&bytes[4], static_cast<std::uint16_t>(n));
    std::copy(header.SourcePath.begin(), header.SourcePath.end(), bytes.begin() + 6);
    // Fields after the path shift with n: for a 5-byte path the count sits at 11, the first number
    // at 13, and the template ends at 17.
    PutLittleEndian<std::int16_t>(&bytes[6 + n], header.PieceCount);
    PutLittleEndian<std::int32_t>(&bytes[8 + n], header.FirstNumber);
    return bytes;
}

TemplateHeader DecodeTemplate(const unsigned char* bytes, std::size_t size, const std::string& fileName)
{
    const std::string damaged = Quoted(fileName) + " is not a template file: ";
    // Checked first, because the length at offset 4 lies within these fixed bytes.
    if (size < kTemplateFixedSize) throw Refusal(damaged + "it is too short");
    const std::size_t n = GetLittleEndian<std::uint16_t>(bytes + 4);
    if (size < kTemplateFixedSize + n) throw Refusal(damaged + "its recorded path runs past the end of the file");
    TemplateHeader header;
    header.SourceLength = GetLittleEndian<std::int32_t>(bytes);
    header.SourcePath.assign(reinterpret_cast<const char*>(bytes + 6), n);
    header.PieceCount = GetLittleEndian<std::int16_t>(bytes + 6 + n);
    header.FirstNumber = GetLittleEndian<std::int32_t>(bytes + 8 + n);
    return header;
}

void WriteTemplate(const File& file, const TemplateHeader& header)
{
    const auto bytes = EncodeTemplate(header);
    file.WriteAt(0, bytes.data(), bytes.size());
}

TemplateHeader ReadTemplate(const File& file)
{
    // Nothing after the largest possible template is ever looked at.
    std::vector<unsigned char> bytes(kTemplateFixedSize + kLongestRecordedPath);
    // Shrinks to the bytes really read, so DecodeTemplate's size checks see a short file as short.
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return DecodeTemplate(bytes.data(), bytes.size(), file.path());
}

}  // namespace quorvel
