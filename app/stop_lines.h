#pragma once
// The lines a run stops with before it writes anything to the board, each with its line end as
// printed. One home, so that vornic-info can quote the line the updater would print.
extern const char* const kOpenErrorLine;
extern const char* const kInUseLine;
extern const char* const kConfigureErrorLine;
extern const char* const kNoBoardLine;
extern const char* const kLatchErrorLine;
