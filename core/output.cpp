#include "outputguard.hpp"
#include "outputsteps.hpp"

OutputStatus WriteOutput(const PathChar* name, std::FILE* input, std::uint64_t bytes,
                         std::span<char> buffer, OutputFill fill, void* context)
{
    std::FILE* stream = nullptr;
    switch (CreateGuardedOutput(name, input, stream)) {
    case OutputOpen::opened:
        break;
    case OutputOpen::same_file:
        return OutputStatus::same_file;
    case OutputOpen::failed:
        return OutputStatus::not_created;
    }
    // With a buffer of the fill's block size, a whole block goes to the
    // file in one write of its own, rather than topping up a small buffer
    // first and following it with the rest.
    if (!buffer.empty())
        std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
    // The listing's length is known: a disk that cannot hold it fails here,
    // before its first byte, not minutes into the writing.
    OutputStatus status = OutputStatus::written;
    if (!ReserveOutput(stream, bytes))
        status = OutputStatus::write_failed;
    else if (!fill(stream, context))
        status = OutputStatus::fill_failed;
    // The close writes out what the stream still holds, and fails if that
    // write fails.
    if (std::fclose(stream) != 0 && status == OutputStatus::written)
        status = OutputStatus::write_failed;
    // A file that holds other than what was written (another writer, a
    // file system that lost a write without a word) is no listing.
    if (status == OutputStatus::written && !OutputHolds(bytes))
        status = OutputStatus::write_failed;
    EndOutputGuard(status == OutputStatus::written);
    return status;
}
