#pragma once
// The main window's band rows: numbered bands (from 1), each holding at most one
// control. A maximised child window's toolbar goes into a band; device status strips
// are added as further bands. Setting a band's control reparents it into the band;
// clearing it hides what the band held and leaves its owner to take it back. Bands
// that do not fit beside each other go to a new row below, and a band wider than the
// row is cut at its right edge: the bands never make the window wider.
#include <vector>

#include <QWidget>

namespace corvanta {

class TCoolBarLayout;

class TCoolBar : public QWidget {
public:
  explicit TCoolBar(QWidget* Parent = nullptr);

  // Appends a band holding Control (or nothing); returns its number. A band on a NewRow
  // starts a row of its own whatever room the row above leaves, so it keeps its place
  // when the bands before it grow or shrink.
  int AddBand(QWidget* Control = nullptr, bool NewRow = false);
  // Inserts a band holding Control before band BandNr (appends when BandNr is past the
  // last); returns its number. NewRow as for AddBand.
  int InsertBand(int BandNr, QWidget* Control, bool NewRow = false);
  // Removes band BandNr; its control is deleted with it.
  void RemoveBand(int BandNr);
  // Puts the bands in the order Order gives (band numbers as they are now, each once);
  // the bands are laid out once. Anything but such a permutation does nothing.
  void ReorderBands(const std::vector<int>& Order);
  int BandCount() const;
  // nullptr for an empty band or a number out of range.
  QWidget* BandControl(int BandNr) const;
  // Control nullptr clears the band. A number out of range does nothing.
  void SetBandControl(int BandNr, QWidget* Control);
  // The band widget itself (for tests and layout), nullptr out of range.
  QWidget* Band(int BandNr) const;

private:
  TCoolBarLayout* FLayout;
};

}  // namespace corvanta
