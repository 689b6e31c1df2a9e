#include "output.hpp"

namespace {

// What the output's fill came to, as the output's status.
OutputStatus Filled(ListStatus listed)
{
    switch (listed) {
    case ListStatus::ok:
        return OutputStatus::written;
    case ListStatus::read_failed:
        return OutputStatus::read_failed;
    case ListStatus::write_failed:
        break;
    }
    return OutputStatus::write_failed;
}

}  // namespace

OutputStatus WriteOutput(const OutputSteps& steps, const PathChar* name, std::FILE* input,
                         std::uint64_t bytes, OutputFill fill, void* context)
{
    std::FILE* stream = nullptr;
    switch (steps.create_guarded(name, input, stream)) {
    case OutputOpen::opened:
        break;
    case OutputOpen::same_file:
        return OutputStatus::same_file;
    case OutputOpen::standard_output:
        return OutputStatus::standard_output;
    case OutputOpen::failed:
        return OutputStatus::not_opened;
    }
    // Unbuffered: each block the fill hands over goes to the file in one
    // write, straight from the fill's own buffer, with no copy between.
    // A stream that refused would still write every byte, with a copy.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    // The listing's length is known: a disk that cannot hold it fails here,
    // before its first byte, not minutes into the writing.
    OutputStatus status = OutputStatus::written;
    if (!steps.reserve(stream, bytes))
        status = OutputStatus::write_failed;
    else
        status = Filled(fill(stream, context));
    // The close is examined too: a file system may report a failed write
    // only then.
    if (std::fclose(stream) != 0 && status == OutputStatus::written)
        status = OutputStatus::write_failed;
    // A file that holds other than what was written (another writer, a
    // file system that lost a write without a word) is no listing.
    if (status == OutputStatus::written && !steps.holds(bytes))
        status = OutputStatus::write_failed;
    steps.end_guard(status == OutputStatus::written);
    return status;
}
