/*
 * Compares what a run would write with the file already at the destination, and writes only when
 * they differ. The old file is first judged by its length, then block by block. For an object the
 * input is streamed, so it is read once to compare and once more to write, and its position has to
 * be put back in between. The two static blocks are shared by all these steps, so only one output
 * can be handled at a time.
 */
#include "emit.hpp"

#include <cstring>

#include "filequery.hpp"
#include "listing.hpp"
#include "output.hpp"

namespace {

// The blocks the input is read in, and the old output beside it.
constexpr std::size_t block_size = 1 << 20;
// Two blocks are needed because the comparison holds a part of the input in one while it reads the
// same part of the old output into the other.
unsigned char input_block[block_size];
unsigned char old_block[block_size];

// Whether the open old output holds bytes at its position.
bool Holds(std::FILE* old, const unsigned char* bytes, std::size_t n)
{
    while (n > 0) {
        const std::size_t part = n < block_size ? n : block_size;
        if (std::fread(old_block, 1, part, old) != part || std::memcmp(old_block, bytes, part) != 0)
            return false;
        bytes += part;
        n -= part;
    }
    return true;
}

// The old output at dest, open for reading, when it is a file of exactly
// length bytes; nullptr otherwise.
std::FILE* OldOutput(FileName dest, std::uint64_t length)
{
    std::FILE* const old = OpenOtherFile(dest.path);
    if (old == nullptr)
        return nullptr;
    const std::int32_t old_length = FileLength(old);
    if (old_length < 0 || static_cast<std::uint64_t>(old_length) != length) {
        std::fclose(old);
        return nullptr;
    }
    return old;
}

enum class Old : std::uint8_t { same, differs, unreadable };

// Whether the object is at dest already. The input is read to compare,
// then set back on its data.
Old ObjectUnchanged(FileName dest, const ObjectPlan& plan, std::FILE* input, long data_start)
{
    std::FILE* const old = OldOutput(dest, plan.head_length + plan.data_length + plan.tail_length);
    if (old == nullptr)
        return Old::differs;
    bool same = Holds(old, plan.head, plan.head_length);
    std::uint64_t left = plan.data_length;
    while (same && left > 0) {
        const std::size_t part = left < block_size ? static_cast<std::size_t>(left) : block_size;
        same = std::fread(input_block, 1, part, input) == part && Holds(old, input_block, part);
        left -= part;
    }
    same = same && Holds(old, plan.tail, plan.tail_length);
    std::fclose(old);
    // This is needed even after a mismatch, because FillObject reads from the current position and
    // would otherwise start in the middle of the data.
    if (std::fseek(input, data_start, SEEK_SET) != 0)
        return Old::unreadable;
    return same ? Old::same : Old::differs;
}

// Writes the object to the open output: the head, the input's bytes in
// blocks, the tail.
ListStatus FillObject(std::FILE* out, const ObjectPlan& plan, std::FILE* input)
{
    if (std::fwrite(plan.head, 1, plan.head_length, out) != plan.head_length)
        return ListStatus::write_failed;
    std::uint64_t left = plan.data_length;
    while (left > 0) {
        const std::size_t part = left < block_size ? static_cast<std::size_t>(left) : block_size;
        if (std::fread(input_block, 1, part, input) != part)
            return ListStatus::read_failed;
        if (std::fwrite(input_block, 1, part, out) != part)
            return ListStatus::write_failed;
        left -= part;
    }
    if (std::fwrite(plan.tail, 1, plan.tail_length, out) != plan.tail_length)
        return ListStatus::write_failed;
    return ListStatus::ok;
}

}  // namespace

int EmitText(FileName dest, std::string_view text, std::FILE* input, const InputKind& kind,
             FileName src)
{
    // The old file is closed before WriteOutput is called, whatever the comparison says.
    if (std::FILE* const old = OldOutput(dest, text.size())) {
        const bool same =
            Holds(old, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        std::fclose(old);
        if (same)
            return status_ready;
    }
    auto fill = [&](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size()
                   ? ListStatus::ok
                   : ListStatus::write_failed;
    };
    return ReportOutput(WriteOutput(host_output_steps, dest.path, input, text.size(), fill), kind,
                        src, dest);
}

int EmitObject(FileName dest, const ObjectPlan& plan, std::FILE* input, long data_start,
               const InputKind& kind, FileName src)
{
    switch (ObjectUnchanged(dest, plan, input, data_start)) {
    case Old::same:
        return status_ready;
    // Without its position restored the input would give wrong data, so the run ends here and the
    // output is not written.
    case Old::unreadable:
        return ReportOutput(OutputStatus::read_failed, kind, src, dest);
    case Old::differs:
        break;
    }
    auto fill = [&](std::FILE* out) { return FillObject(out, plan, input); };
    const std::uint64_t bytes = plan.head_length + plan.data_length + plan.tail_length;
    return ReportOutput(WriteOutput(host_output_steps, dest.path, input, bytes, fill), kind, src,
                        dest);
}
