#pragma once
// Conversion of a recording downloaded from a device into a normal COMTRADE set, and
// the standard name of a recording built from its trigger time.

#include <cstdint>
#include <functional>
#include <string>

#include "Comtrade.h"
#include "DateTime.h"
#include "Exception.h"

namespace corvanta {

// "YYYYMMDD_HHNNSS_ZZZ" of Tm (to the nearest millisecond).
std::string BildRzkFileName(TDateTime Tm);

// Loads the set named by FileName (its ".cfg") and writes it again, BINARY or ASCII,
// under its own name or, with DoStdName, under the standard name of its trigger time in
// the same folder. True with Txt := the ".cfg" written; false with ErrTxt := the reason.
// The new set appears only when it is complete (it is written beside under temporary
// names, then renamed), so a failure leaves whatever was there before. A different
// recording already stored under the standard name is kept: the new set then gets the
// first free name with "_1", "_2", ... appended; so it does where a link stands at a
// member's name, and another user's link there is said through MsgOut. The downloaded files of the old name are deleted only after the new set is
// complete.
// StorageError, when given, receives the errno value of a failure to write the
// computer's disk (StorageErrorOf), 0 for any other failure.
bool KonwerComtrade(const std::string& FileName, bool BinMode, bool DoStdName, const TMsgOut& MsgOut,
                    std::string& Txt, std::string& ErrTxt, int* StorageError = nullptr);

// KonwerComtrade of a BINARY download whose ".dat" is not on disk: it arrives through
// Read (Size bytes in all, as TBinarySetCopy::TakeDatFrom takes them) and goes record by
// record into the new set, BINARY or ASCII, so it is never held or written whole. What
// Read raises ends the conversion like any failure. Fed is false, nothing having been
// read from Read or written, when the set cannot be converted so (not BINARY, channels
// that a save changes, a ".dat" of another length than its ".cfg" announces): the
// caller then takes the ".dat" whole and calls KonwerComtrade.
bool KonwerArrivingComtrade(const std::string& FileName, bool BinMode, bool DoStdName, uint64_t Size,
                            const std::function<void(char* Buf, size_t Bytes)>& Read, const TMsgOut& MsgOut,
                            bool& Fed, std::string& Txt, std::string& ErrTxt, int* StorageError = nullptr);

// The errno value when E is a failure of the computer's disk to take a file (full,
// over quota, read-only, not writable), else 0: such a failure says nothing against
// the recording being written.
int StorageErrorOf(const std::exception& E);
// The drivers' code of such a failure: rc::LocalRefused where another user's link or a
// folder took the name (ELOOP, EISDIR), else rc::LocalWriteError.
int32_t StorageCodeOf(int StorageError);

// A set that the suite's own reader refuses once written: nothing of it is kept.
class EUnreadableSet : public Exception {
public:
  using Exception::Exception;
};

// Raises EUnreadableSet when the reader would refuse the set Cfg that was just written
// with BINARY (BinMode) or ASCII data. A BINARY set is checked by its ".cfg", ".hdr" and
// ".inf" and by a ".dat" of exactly the records the ".cfg" announces (whatever its bytes,
// such data decodes); an ASCII set is read back whole, unless DataByRecord says its data
// was copied from BINARY records (TBinarySetCopy), whose text always decodes: then its
// ".cfg", ".hdr" and ".inf" are checked.
void CheckWrittenSet(const std::string& Cfg, bool BinMode, bool DataByRecord = false);

// Saves Rec as the set FileName (its ".cfg"), BINARY or ASCII, in the letter case of
// FileName's extension. The set is written beside under temporary names and then
// renamed over FileName's set, so it appears whole or not at all: on failure nothing
// new is left under the final name, and the error is raised (EUnreadableSet for a set
// the reader refuses). The user's values of the
// ".inf" it replaces are kept (ReplaceComtradeSet); what an earlier write stopped
// halfway left in the folder goes first.
void SaveComtradeWhole(TComtrade& Rec, const std::string& FileName, bool BinMode, const TMsgOut& MsgOut);

// Saves Rec in Folder under the standard name of its trigger time with Ext, the same way
// as SaveComtradeWhole. A different recording already stored under that name is kept
// and Rec gets the first free name with "_1", "_2", ... appended; the same recording
// saved again lands on its own name. Returns the ".cfg" written.
std::string SaveComtradeStdName(TComtrade& Rec, const std::string& Folder, bool BinMode, const TMsgOut& MsgOut,
                                const std::string& Ext = ".CFG");

// Moves the set From (its ".cfg") whole over the set To, the ".cfg" last. What the user
// and the program wrote into To's ".inf" (the comment, other values of the maker's
// section that From does not bring) is carried over. Raises the error on failure,
// having taken away what it had added under To.
void ReplaceComtradeSet(const std::string& From, const std::string& To);

// Removes from Folder the parts of sets that a download or conversion stopped halfway
// left under hidden names (".~" first).
void RemoveSetLeftovers(const std::string& Folder);

// Start-up: version line.
void InitFileConwert();

}  // namespace corvanta
