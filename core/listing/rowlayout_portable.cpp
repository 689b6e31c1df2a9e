// A host without vector layouts: every row goes through the scalar table.
#include "rowlayout.hpp"

LayFullRows VectorLayout(RowLayout, const RowFrames&)
{
    return nullptr;
}
