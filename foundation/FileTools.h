#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "HxStrUtils.h"

namespace corvanta {

// Byte-order marks.
inline constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
inline constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
inline constexpr std::string_view kBomUtf16BE = "\xFE\xFF";
inline constexpr std::string_view kBomUtf32LE{"\xFF\xFE\x00\x00", 4};
inline constexpr std::string_view kBomUtf32BE{"\x00\x00\xFE\xFF", 4};

// The ellipsis of the shortening functions.
inline constexpr std::string_view kDots = "...";

// Moves a file (or a link, never what it points to) to the user's trash, deleting it
// only where no trash can be had (Trash.h). False, with errno set, when there is no such
// file or it is a folder, or it did not go.
bool DeleteFileToRecycleBin(const std::string& FileName);

// Deletes the folder Dir and everything in it: files (and links) go to the trash each on
// its own as DeleteFileToRecycleBin takes them, sub-folders by recursion, then the empty
// folders are removed. Every entry is reached from its folder's descriptor, a symbolic
// link is taken itself and never followed, and Dir must not be one (ENOTDIR). Stops at
// the first failure; 0 or that failure's errno.
int DeleteDirTree(const std::string& Dir);

// Moves the folder Dir with everything in it into the trash as one entry that restores
// it whole (TrashEntry, which says more); where no trash can be had it is deleted. What
// goes is the folder Dir's name held when it was looked at; a move that fails leaves
// everything where it was. Dir must not be a link (ENOTDIR). 0 or the errno of the
// failure (ESTALE when the name was given to another folder meanwhile).
int MoveDirToRecycleBin(const std::string& Dir);

// "~~" before the extension's dot ("rep.cfg" gives "rep~~.cfg"); appended when the
// name has no extension.
std::string MakeTmpFileName(const std::string& FileName);

// The system's text for the calling thread's last error (errno), at most 200
// characters, without trailing line ends.
std::string GetLastErrorStr();

// True when S is not empty and holds only A-Z, a-z, 0-9, "-" and "_".
bool IsIdentStr(std::string_view S);

// The mask of a file-dialog filter "description|mask"; "*.*" without a second part.
std::string GetFilterMask(std::string_view Filter);

// True when the file starts with one of the five byte-order marks. Throws EFileError
// when it cannot be opened.
bool FileHasBOM(const std::string& FileName);

// Reads a UTF-16 text file (little-endian, or big-endian with its mark, or
// little-endian without a mark) up to its first zero character and replaces List by
// its lines. Throws EFileError when it cannot be read.
void LoadUnicodeFile(const std::string& FileName, TStringList& List);

// Replaces List by the lines of a text file: UTF-16 and UTF-32 files by their marks,
// UTF-8 with its mark, and anything else as code page 1250.
void LoadTextFile(const std::string& FileName, TStringList& List);

// The lines of a text as a string list takes them: cut at CR LF, CR or LF, no empty
// line for a final line end, ending at the first zero character.
TStringList TextToLines(std::string_view Text);

// Replaces each field "$$<name>$$" of Text by the value OnGetValue leaves for the name
// (it starts as name + "=???", so unknown names show). A "$$<" without a closing
// ">$$" and what follows it are kept as they are.
using TOnGetValue = std::function<void(const std::string& Name, std::string& Value)>;
void ReplaceTextMacros(std::string_view Text, std::string& Result, const TOnGetValue& OnGetValue);

// Characters below count code points of the UTF-8 text.
// Position (from 1) of the last "\" or "/" in S, 0 when there is none.
int LastPathDelimiterPos(std::string_view S);
// S when it has at most N characters, else its first N with the last three made "...".
std::string CutStrWithDots(std::string_view S, int N);
// S cut to N characters by replacing characters just before position Pos with "...";
// the text from Pos on is always kept, so the result may be longer than N.
std::string ShortenStrAt(std::string_view S, int Pos, int N);
// A path cut to N characters in its folder part, keeping the file name and its
// delimiter.
std::string ShortenPath(std::string_view S, int N);

}  // namespace corvanta
