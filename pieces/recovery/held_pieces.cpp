#include "recovery/held_pieces.h"

#include "formats/piece_format.h"

namespace quorvel {

HeldPieces::HeldPieces(NameOf nameOf, LengthOf lengthOf)
    : nameOf_(std::move(nameOf)), lengthOf_(std::move(lengthOf)), spare_(SpareDescriptors())
{
}

void HeldPieces::ReadData(std::int64_t piece, std::uint64_t offset, unsigned char* buffer, std::size_t length)
{
    const bool last = offset + length >= lengthOf_(piece);
    std::shared_ptr<File> file;
    {
        std::lock_guard guard(lock_);
        const auto found = open_.find(piece);
        if (found != open_.end()) {
            file = found->second;
            if (last) {
                open_.erase(found);
                ++spare_;
            }
        }
    }
    if (!file) {
        file = std::make_shared<File>(File::OpenForReading(nameOf_(piece)));
        // Held only from its first part: a thread reading an earlier part
        // after another read the last must not hold it again for good.
        if (offset == 0 && !last) {
            std::lock_guard guard(lock_);
            if (spare_ > 0 && open_.emplace(piece, file).second) --spare_;
        }
    }
    file->ReadExactly(kPieceHeaderSize + offset, buffer, length);
}

}  // namespace quorvel
