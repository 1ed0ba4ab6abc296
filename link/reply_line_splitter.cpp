/*
 * Empties the unfinished line and clears the flag that suppresses an empty line after long pieces.
 */
#include "link/reply_line_splitter.h"

void ReplyLineSplitter::clear()
{
    m_partial.clear();
    m_afterLongPiece = false;
}
