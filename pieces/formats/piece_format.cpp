/*
 * Converts the fixed fields around a piece's data to and from bytes, and checks an open piece
 * against its own header. Encoding and decoding must agree on the offsets 0, 2 and 6; decoding
 * judges nothing, so the checks are made when a header is read from a file.
 */
#include "formats/piece_format.h"

#include "formats/little_endian.h"
#include "os/errors.h"
#include "os/file_system.h"

namespace quorvel {

PieceHeaderBytes EncodePieceHeader(std::uint32_t elementCount)
{
    PieceHeaderBytes bytes{};
    PutLittleEndian<std::uint16_t>(&bytes[0], 1);
    PutLittleEndian<std::uint32_t>(&bytes[2], elementCount);
    PutLittleEndian<std::int32_t>(&bytes[6], 1);
    return bytes;
}

PieceHeader DecodePieceHeader(const PieceHeaderBytes& bytes)
{
    PieceHeader header;
    header.Dimensions = GetLittleEndian<std::uint16_t>(&bytes[0]);
    header.ElementCount = GetLittleEndian<std::uint32_t>(&bytes[2]);
    header.LowestIndex = GetLittleEndian<std::int32_t>(&bytes[6]);
    return header;
}

PieceTrailerBytes EncodePieceTrailer(std::int32_t length)
{
    PieceTrailerBytes bytes{};
    PutLittleEndian<std::int32_t>(bytes.data(), length);
    return bytes;
}

PieceHeader ReadPieceHeader(const File& piece)
{
    const auto size = piece.OpenedStatus().size;
    PieceHeaderBytes bytes{};
    if (size < kPieceHeaderSize || piece.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
        throw Refusal(Quoted(piece.path()) + " is not a piece file: it is too short to hold a piece header");
    PieceHeader header = DecodePieceHeader(bytes);
    if (header.Dimensions != 1) throw Refusal(Quoted(piece.path()) + " is not a piece file: its header is damaged");
    // The count is widened to 64 bits so that adding the header size cannot wrap. The trailer is
    // not asked for: with N = 100 a file of 110 bytes passes, though a whole piece has 114.
    if (size < kPieceHeaderSize + std::uint64_t{header.ElementCount})
        throw Refusal(Quoted(piece.path()) + " is damaged: it should hold " + std::to_string(header.ElementCount) +
                      " data bytes but is only " + std::to_string(size) + " bytes long");
    return header;
}

}  // namespace quorvel
