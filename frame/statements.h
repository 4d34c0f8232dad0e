#pragma once
// Statement numbers of the frame: the context file, the work tables, the line
// input, terminal clearing, the child's context file and the hand-offs.

#include "records/statement.h"

namespace kx::stmt {

// The context file read at a standalone start.
inline constexpr Statement kOpenContextFile{142};
inline constexpr Statement kReadContextFile{149};
inline constexpr Statement kCloseContextFile{150};
// The page tables and the search tables sized at start.
inline constexpr Statement kSetUpWorkTables{161};

// Backspace taking back a typed character.
inline constexpr Statement kEraseTypedCharacter{108};

// Clearing to the end of the screen line by line (a terminal that cannot clear
// to the end): the rows down to the last but one, then the last.
inline constexpr Statement kClearRow{280};
inline constexpr Statement kClearLastRow{283};

// The context file written for a child program run by a function key.
inline constexpr Statement kCreateChildContext{61};
inline constexpr Statement kWriteChildContext{68};
inline constexpr Statement kCloseChildContext{69};

// The option menu and the hand-offs out of the run.
inline constexpr Statement kOptionMenu{1214};
inline constexpr Statement kHandOffToOption{1236};
inline constexpr Statement kHandOffToSelectionList{1243};
inline constexpr Statement kHandOffToErrorProgram{1519};

}  // namespace kx::stmt
