#pragma once
// A point set's envelope (TSampleEnvelope) and data range: the one place they are built
// and kept. Each TPointSet owns one, made when first asked for; the drawing (TraceWalk)
// and the value ranges ask it, and it builds on the first question: from the buffer of
// the channel the point set is bound to (TPointSet::Channel) where it can, which is many
// times faster, else by one pass over the samples the chart's data source gives
// (TPointSet::GetValue).
// Both give the same blocks at every level and the same range. What it keeps lasts while
// the point set's count, data source, kind and values stay (Forget says they changed).
#include <cstdint>
#include <memory>

#include "ChartData.h"

namespace corvanta {

class TSampleEnvelope;

class TEnvelopeCache {
public:
  explicit TEnvelopeCache(TPointSet& Owner);
  ~TEnvelopeCache();
  TEnvelopeCache(const TEnvelopeCache&) = delete;
  TEnvelopeCache& operator=(const TEnvelopeCache&) = delete;

  // The envelope, built now when it is missing or stale; nullptr without data.
  const TSampleEnvelope* Get();
  // Whether the envelope kept is up to date (nothing is built).
  bool Current() const;
  // The data range kept; when there is none, an analog channel of 16-bit samples gives
  // it at once from its raw extremes (without the envelope's memory), and anything else
  // builds the envelope. False without readable data.
  bool DataRange(double& Min, double& Max);
  // The owner's values changed while the count stays (an edit, another data mode): what
  // is kept is built again when next asked for.
  void Forget();

  // The data range of an analog channel of 16-bit samples from its raw extremes, read
  // now without the envelope and kept nowhere; false where the channel cannot give it
  // so (the point set reads no such channel, or its source is not the channel).
  static bool ChannelRange(const TPointSet& PointSet, double& Min, double& Max);

  // The two ways of building, each setting the envelope and the data range: the fold of
  // the bound channel's buffer (false, with nothing set, where it cannot: no channel, a
  // channel of doubles, values that are no number, a source that fails), and the pass
  // over the data source (false without a source or samples). Get uses the first that
  // serves; a test compares them.
  bool FoldChannel();
  bool BuildByPass();

private:
  void Keep(std::unique_ptr<TSampleEnvelope> Envelope, bool Any, double Min, double Max);

  TPointSet& FOwner;
  std::unique_ptr<TSampleEnvelope> FEnvelope;
  // What the envelope was built from: the data source, the kind, the values' revision.
  TGetValEvent FSource;
  TPointSetKind FKind = pskNone;
  const TSygDescr* FChannel = nullptr;  // a folded envelope reads its end values there
  uint64_t FRevision = 0;
  uint64_t FBuiltRevision = 0;
  bool FRangeValid = false;
  double FMin = 0, FMax = 0;
};

}  // namespace corvanta
