/*
 * Checks the chart's property lists, the shared text values they hold, the captions and titles
 * built from them, and the drawing, number and navigation helpers of the chart. Most tests build a
 * fresh chart or list, often run a table of cases over it and compare the results with exact texts
 * or positions. A recording canvas stands in for a real one, so wrapping and arrows can be checked
 * to the pixel. The dictionary of captions is shared by the whole process, so the Polish texts
 * expected here hold only while a test that changes an entry puts it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AllocationMeter.h"
#include "ChartCanvas.h"
#include "ChartCore.h"
#include "ChartTestSupport.h"
#include "GrphUtils.h"
#include "Language.h"
#include "VkBase.h"

using namespace corvanta;

namespace {

// Fixed metrics: every character 6 pixels wide, every text 12 pixels high.
class TPropertiesCanvas : public TChartCanvas {
public:
  struct Text {
    int X, Y;
    std::string S;
    // Lets a whole vector of written texts be compared in one expectation, position and content
    // together.
    bool operator==(const Text&) const = default;
  };
  int TextWidth(std::string_view t) override {
    int n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "ą" with its
    // two bytes is 6 pixels wide, just as "a" is.
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return 6 * n;
  }
  int TextHeight(std::string_view) override { return 12; }
  // The rectangle is dropped and only the position and text are kept, so a wrong clipping
  // rectangle would go unnoticed by the tests.
  void TextRect(const TRect&, int X, int Y, std::string_view t) override { Texts.push_back({X, Y, std::string(t)}); }
  void Line(TPoint a, TPoint b) override { Lines.push_back({a, b}); }
  void FillRect(const TRect&, TColor) override {}
  std::vector<Text> Texts;
  std::vector<std::pair<TPoint, TPoint>> Lines;
};

TEST(Properties, FindAddAndCaptions) {
  TProperties props;
  TProperty* station = props.Add("STATION_NAME");
  EXPECT_EQ(props.Find("station_name"), station);
  EXPECT_EQ(props.Find("STACJA"), nullptr);
  // Upper and lower case must match for Polish letters too, which comparing byte by byte with
  // ASCII folding would not do.
  TProperty* polish = props.Add("ŹRÓDŁO");
  EXPECT_EQ(props.Find("źródło"), polish);

  bool added = true;
  EXPECT_EQ(props.FindOrAdd("Station_Name", added), station);
  EXPECT_FALSE(added);
  TProperty* fresh = props.FindOrAdd("NEW", added);
  EXPECT_TRUE(added);
  EXPECT_EQ(fresh->Value, "");
  EXPECT_TRUE(fresh->Visible());
  // STATION_NAME, ŹRÓDŁO and NEW: the FindOrAdd with another letter case found the first one and
  // added nothing.
  EXPECT_EQ(props.Count(), 3u);

  // Without captions the name stands for both; a caption alone stands for both.
  EXPECT_EQ(fresh->GetLabel(), "NEW");
  EXPECT_EQ(fresh->GetShortLabel(), "NEW");
  fresh->SetLabel("Nowa");
  EXPECT_EQ(fresh->GetShortLabel(), "Nowa");
  fresh->SetShortLabel("N");
  EXPECT_EQ(CaptionByKind(*fresh, lkFull), "Nowa");
  EXPECT_EQ(CaptionByKind(*fresh, lkShort), "N");
  EXPECT_EQ(CaptionByKind(*fresh, lkNone), "");
  // The name is the same as before, so it is the call itself and not a change of name that drops
  // both captions.
  fresh->SetNameValue("NEW", "v");
  EXPECT_EQ(fresh->GetLabel(), "NEW");  // the caption is forgotten
}

// A value copied shares its text; an equal text assigned keeps what is shared, another
// one gives the property a text of its own; the empty text holds none.
TEST(Properties, ValuesShareTheirTextUntilOneChanges) {
  TPropText a("Stacja"), empty;
  TPropText b = a;
  EXPECT_TRUE(b.SharesWith(a));
  // The right side is a separate std::string, so sharing can survive only if the assignment
  // compares the contents first.
  b = std::string("Stacja");
  EXPECT_TRUE(b.SharesWith(a));
  b = "Stacja B";
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_EQ(a, "Stacja");
  EXPECT_EQ(b, "Stacja B");
  // Two empty values made independently count as sharing, since neither holds a text.
  EXPECT_TRUE(empty.SharesWith(TPropText("")));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.str(), "");
  // b gives up its own text and joins a's; clearing a next must release only a's hold on it.
  b = a;
  a = "";
  EXPECT_EQ(b, "Stacja");  // the text lives while one value holds it
  EXPECT_TRUE(a.empty());
}

// A text is one block: its count of holders and length (8 bytes), its characters and a
// zero; a channel of many thousands shows its short name and ident this way. (Its place
// in the program's table of texts is the one a text before it left.)
TEST(Properties, ATextIsOneSmallBlock) {
  for (const std::string& text : {std::string("U"), std::string("AN123"), std::string(15, 'x'), std::string(100, 'y')}) {
    // This temporary is gone before the meter starts. It leaves a free place in the table of
    // texts, so the measured value does not make the table grow and add to the total.
    TPropText("before");
    test::AllocationMeter meter;
    TPropText value(text);
    EXPECT_EQ(value, text);
    // For "AN123" the limit is 8 + 5 + 1 = 14 bytes; for the text of 100 characters it is 109.
    EXPECT_LE(meter.Total(), 8 + text.size() + 1) << text;
  }
}

// Items past the block go each on its own; none moves, and the order is the adding one.
TEST(Properties, ItemsBeyondTheBlockKeepTheirPlaceAndOrder) {
  // A and B fit the block of two; C, D and E are the ones that go beyond it.
  TInlineProperties<2> props;
  std::vector<TProperty*> added;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    added.push_back(props.Add(name));
    ASSERT_EQ(props.Count(), added.size());
    // Every earlier pointer is compared again after each Add, so an item moved by a later addition
    // shows up at the step that moved it.
    for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(props.GetItem(i), added[i]) << name << i;
  }
  EXPECT_EQ(props.Find("e"), added[4]);
  EXPECT_THROW(props.GetItem(5), std::out_of_range);
  // Index 1 lies inside the block of two but past the one item added. The bound must be the count
  // of items, not the size of the block.
  TInlineProperties<2> unfilled;
  unfilled.Add("A");
  EXPECT_THROW(unfilled.GetItem(1), std::out_of_range);
}

// Texts are made, copied and dropped on several threads at once (a load beside the
// window): the table of texts grows meanwhile, and each value keeps reading its own.
TEST(Properties, TextsOfSeveralThreadsStayTheirs) {
  // All four threads copy this one value, so its count of holders goes up and down from several
  // threads at once.
  const TPropText shared("Stacja");
  std::vector<std::thread> threads;
  // The threads only count mismatches here; the total is checked once, after they have joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<TPropText> kept;
      for (int i = 0; i < 5000; ++i) {
        // The texts differ by thread and by step, so they cannot share one block, and the thread's
        // number in front of the slash tells later whose text it is.
        kept.emplace_back(std::to_string(t) + "/" + std::to_string(i));
        TPropText copy = shared;
        // The index stays in range: before the erase at step i the vector holds 2i/3 + 1 items,
        // for example 3 at i = 3, where item 1 goes. Erasing from the middle also shifts the later
        // values, so their assignment is exercised as well.
        if (i % 3 == 0) kept.erase(kept.begin() + i / 3);  // its number is given again
        if (copy != "Stacja" || !copy.SharesWith(shared)) ++wrong;
      }
      // A place given again to another thread while still in use would show here as a text with a
      // foreign number in front.
      for (const TPropText& text : kept)
        if (text.str().substr(0, text.str().find('/')) != std::to_string(t)) ++wrong;
    });
  // The threads use wrong and shared by reference, so they must end before either is checked or
  // leaves scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(shared, "Stacja");
}

TEST(Properties, AsText) {
  TProperties props;
  props.Add("A")->SetAsString("x");
  props.Add("B")->SetAsString("y");
  props.Add("C")->SetAsString("z");
  props.GetItem(2)->SetVisible(false);
  // The first flag puts the caption before the value and the last one leaves out hidden
  // properties, so C is missing here and present in the next call.
  EXPECT_EQ(props.AsText(true, " ", true), "A: x B: y");
  EXPECT_EQ(props.AsText(false, ";", false), "x;y;z");
}

TEST(Properties, SignalAndPointSetCaptionsComeFromTheDictionary) {
  TChartCore chart;
  TSignal* s = chart.Plots().AddPlot()->AddSignal();
  // An assertion, because the loop below reads eight items by index and GetItem throws past the
  // end.
  ASSERT_EQ(s->Properties.Count(), 8u);
  const char* names[] = {"WAVE_TITLE", "REC_ID", "STATION_NAME", "DEVICE_NAME", "SIGNAL_ID", "SIGNAL_NAME",
                         "SIGNAL_DESCR", "TXT_REC_FILENAME"};
  // The order matters as well as the names: each property has a fixed place in the list.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s->Properties.GetItem(i)->Name(), names[i]);
  struct Case {
    TProperty* prop;
    const char* full;
    const char* brief;
  } cases[] = {
      {s->StationName(), "Stacja", "St"},
      {s->DeviceName(), "Rejestrator", "Rej"},
      {s->SignalName(), "Wejście", "Wej"},
      {s->SignalDescr(), "Opis", "Op"},
      {s->RecId(), "Ident rejestracji", "RejIdent"},
      {s->RecFileName(), "Nazwa pliku rejestracji", "Plik rej."},
      {s->WaveTitle(), "Tytuł przebiegu", "Tyt"},
      {s->SignalId(), "Identyfikator sygnału", "Id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.prop->GetLabel(), c.full) << c.prop->Name();
    EXPECT_EQ(c.prop->GetShortLabel(), c.brief) << c.prop->Name();
  }
  TPointSet* ps = s->AddPointSet();
  ASSERT_EQ(ps->Properties.Count(), 3u);
  EXPECT_EQ(ps->RecId()->GetShortLabel(), "RejIdent");
  EXPECT_EQ(ps->WaveComment()->GetLabel(), "Komentarz");
  EXPECT_EQ(ps->WaveId()->GetShortLabel(), "IdPrz");
  // A property added by name keeps its name as caption, and the owner's own keep their places.
  EXPECT_EQ(s->Properties.FindOrAdd("EXTRA")->GetLabel(), "EXTRA");
  // The point set now has four properties, and the lookups below must still reach the owner's own
  // ones.
  EXPECT_EQ(ps->Properties.FindOrAdd("EXTRA")->GetLabel(), "EXTRA");
  EXPECT_EQ(s->RecFileName()->Name(), "TXT_REC_FILENAME");
  EXPECT_EQ(ps->WaveComment()->Name(), "WAVE_COMMENT");
}

TEST(Properties, HeaderLabels) {
  TChartCore chart;
  ASSERT_EQ(chart.PropLabels().Count(), 2u);
  TPropLabel* start = chart.PropLabels().GetItem(0);
  EXPECT_EQ(start->GetText(lkFull), "Początek rejestracji:");
  EXPECT_EQ(start->GetText(lkShort), "Start:");
  EXPECT_EQ(chart.PropLabels().GetItem(1)->GetText(lkShort), "Wzw:");
  EXPECT_EQ(start->GetText(lkNone), "");
  // A kind outside the enumeration gives an empty text, the same as lkNone.
  EXPECT_EQ(start->GetText(static_cast<TLabelKind>(7)), "");
}

// The header lines: a recording without a trigger (or start) time keeps its caption and
// the time zone note, so the line does not vanish and shift the one below.
TEST(Properties, HeaderLinesWithAndWithoutATime) {
  InitChart();
  TChartCore chart;
  const TChartTime t = 45000.75L;  // 18:00 exactly
  // The expected text is built with the same kind of formatting calls, so it follows their format;
  // the last expectation of the test ties it to a fixed hour.
  const std::string when = CmtrDateToStr(2007, t) + "    " + CmtrTimeToStr(2007, t) + " (czas lokalny)";
  // Zero and -1 both mean no time: date and hour vanish, while caption and note stay. With lkNone
  // the line also loses the blanks in front. Label 2 does not exist, as there are only labels 0
  // and 1, and gives an empty line.
  const struct {
    TLabelKind Kind;
    size_t Label;
    TChartTime Value;
    std::string Text;
  } cases[] = {
      {lkShort, 1, 0, "Wzw:   (czas lokalny)"},
      {lkShort, 1, -1, "Wzw:   (czas lokalny)"},
      {lkShort, 1, t, "Wzw:  " + when},
      {lkFull, 0, 0, "Początek rejestracji:   (czas lokalny)"},
      {lkFull, 1, t, "Wyzwolenie rejestracji:   " + when},
      {lkNone, 1, 0, "(czas lokalny)"},
      {lkNone, 0, t, when},
      {lkShort, 2, t, ""},
  };
  for (const auto& c : cases) {
    chart.SetLabelKind(c.Kind);
    EXPECT_EQ(chart.HeaderTimeText(c.Label, c.Value), c.Text) << c.Kind << " " << c.Label;
  }
  EXPECT_NE(when.find("18:00:00"), std::string::npos) << when;
}

TEST(Properties, SignalCaption) {
  TChartCore chart;
  TSignal* s = chart.Plots().AddPlot()->AddSignal();
  s->SignalName()->SetAsString("IL1");
  s->SignalDescr()->SetAsString("F1");
  // The table is filled before the loop changes any option, so both DisplayOptions2() entries hold
  // the default of a new chart. In the last row the station is asked for but still empty, so it is
  // left out together with its caption.
  struct Case {
    TLabelKind kind;
    TChartOptions options;
    const char* text;
  } cases[] = {
      {lkNone, chart.DisplayOptions2(), "IL1, F1"},
      {lkShort, chart.DisplayOptions2(), "Wej: IL1, Op: F1"},
      {lkFull, OptionBit(voSignalName), "Wejście: IL1"},
      {lkShort, OptionBit(voSignalName) | OptionBit(voStationName), "Wej: IL1"},
  };
  for (const Case& c : cases) {
    chart.SetLabelKind(c.kind);
    chart.SetDisplayOptions2(c.options);
    EXPECT_EQ(s->GetLabelText(), c.text);
  }
  s->StationName()->SetAsString("A");
  s->DeviceName()->SetAsString("R");
  // The label kind is still lkShort from the last case, hence the short captions. Recorder and
  // station follow name and description.
  chart.SetDisplayOptions2(kAllViewOptions);
  EXPECT_EQ(s->GetLabelText(), "Wej: IL1, Op: F1, Rej: R, St: A");
}

TEST(Properties, PlotTitles) {
  struct Sig {
    const char *name, *recorder, *station;
  };
  // What the signals have in common is written once, after what differs. In the first row
  // recorders differ, so each name goes with its own, and the common station S closes the title.
  // In the second, the names are sorted and R1 and A follow once. With different stations nothing
  // is merged, and an empty name is skipped.
  struct Case {
    std::vector<Sig> signals;
    const char* title;  // fixed title, or nullptr
    const char* want;
  } cases[] = {
      {{{"b", "R2", "S"}, {"a", "R1", "S"}}, nullptr, "Wej: a, Rej: R1, Wej: b, Rej: R2, St: S"},
      {{{"IL2", "R1", "A"}, {"IL1", "R1", "A"}}, nullptr, "Wej: IL1, Wej: IL2, Rej: R1, St: A"},
      {{{"", "R1", "A"}}, nullptr, "Rej: R1, St: A"},
      {{{"x", "R1", "A"}, {"y", "R2", "B"}}, nullptr, "Wej: x, Rej: R1, St: A, Wej: y, Rej: R2, St: B"},
      {{{"a", "R1", "S"}}, "Fixed", "Fixed"},
      {{}, nullptr, ""},
  };
  for (const Case& c : cases) {
    // A new chart for each case, so no signals or fixed title carry over from the one before.
    TChartCore chart;
    TPlot* plot = chart.Plots().AddPlot();
    for (const Sig& s : c.signals) {
      TSignal* sig = plot->AddSignal();
      sig->SignalName()->SetAsString(s.name);
      sig->DeviceName()->SetAsString(s.recorder);
      sig->StationName()->SetAsString(s.station);
    }
    if (c.title) plot->Title = c.title;
    EXPECT_EQ(plot->GetTitle(), c.want);
  }
}

TEST(GrphUtils, Brackets) {
  // Only a full pair counts as brackets: "[" alone is wrapped to "[[]" and is not stripped, while
  // "[V]" is not wrapped twice.
  struct Case {
    const char *in, *added, *stripped;
  } cases[] = {{"V", "[V]", "V"}, {"[V]", "[V]", "V"}, {"", "[]", ""}, {"[]", "[]", ""}, {"[", "[[]", "["}};
  for (const Case& c : cases) {
    EXPECT_EQ(AddBrackets(c.in), c.added) << c.in;
    EXPECT_EQ(StripBrackets(c.in), c.stripped) << c.in;
  }
}

TEST(GrphUtils, NumbersAndSteps) {
  int32_t v = 5;
  // The limits are crossed, the lower being 10 and the upper 3; the upper one wins.
  ClampInt(v, 10, 3);
  EXPECT_EQ(v, 3);
  const int steps[] = {1, 2, 5};
  // LargestStepNotAbove picks from the list alone, the decade form also from its multiples by ten:
  // 37 gives 5 and 20. Below the smallest step both fall back to 1. For 1e300, far beyond int64_t,
  // the decade form stops at 5 times ten to the 17th.
  struct Case {
    double v;
    int64_t largest, decade;
  } cases[] = {{0.5, 1, 1}, {4.9, 2, 2}, {37, 5, 20}, {5000, 5, 5000}, {7, 5, 5}, {99, 5, 50}, {1e300, 5, 500000000000000000LL}};
  for (const Case& c : cases) {
    EXPECT_EQ(LargestStepNotAbove(steps, c.v), c.largest) << c.v;
    EXPECT_EQ(DecadeStepNotAbove(steps, c.v), c.decade) << c.v;
  }
  // Infinity falls back to the smallest step instead of the ceiling that 1e300 reaches.
  EXPECT_EQ(DecadeStepNotAbove(steps, std::numeric_limits<double>::infinity()), 1);
  uint16_t options = 0x0003;
  // Bit 16 does not exist in a 16-bit set, so the call changes nothing. Toggling bit 0 then clears
  // it and bit 15 is set: 0x0003 becomes 0x8002.
  ToggleOption(16, options);
  EXPECT_EQ(options, 0x0003);
  ToggleOption(0, options);
  ToggleOption(15, options);
  EXPECT_EQ(options, 0x8002);
  // One inch is 25.4 mm, so at 96 dots per inch it must come to 96 pixels and back.
  EXPECT_NEAR(static_cast<double>(MmToPixels(96, 25.4)), 96, 1e-12);
  EXPECT_NEAR(static_cast<double>(PixelsToMm(96, 96)), 25.4, 1e-12);
  TMinMaxAcc acc;
  for (double x : {3.0, -1.0, 2.0}) AccumulateMinMax(acc, x);
  EXPECT_TRUE(acc.HasValue);
  EXPECT_EQ(acc.Min, -1);
  EXPECT_EQ(acc.Max, 3);
  // Right and bottom are not included: 11 - 1 = 10 and 7 - 2 = 5.
  EXPECT_EQ(RectWidth({1, 2, 11, 7}), 10);
  EXPECT_EQ(RectHeight({1, 2, 11, 7}), 5);
  EXPECT_EQ(ShiftedRect({1, 2, 11, 7}, 3, -2), (TRect{4, 0, 14, 5}));
}

TEST(GrphUtils, Arrows) {
  // The shaft comes first, then one stroke into the tip and one out of it. For a head 10 long and
  // 6 wide on a shaft ending at 100, the strokes meet the tip from x = 90, 3 pixels to each side.
  // A shaft of 14 is under 1.5 times 10 and gets no head.
  struct Case {
    TPoint from, to;
    int length, width;
    std::vector<std::pair<TPoint, TPoint>> lines;
  } cases[] = {
      {{0, 0}, {100, 0}, 10, 6, {{{0, 0}, {100, 0}}, {{90, 3}, {100, 0}}, {{100, 0}, {90, -3}}}},
      {{0, 0}, {0, 50}, 10, 4, {{{0, 0}, {0, 50}}, {{-2, 40}, {0, 50}}, {{0, 50}, {2, 40}}}},
      {{0, 0}, {14, 0}, 10, 6, {{{0, 0}, {14, 0}}}},    // shorter than one and a half heads
      {{0, 0}, {100, 0}, 10, 0, {{{0, 0}, {100, 0}}}},  // no head width
      {{5, 5}, {5, 5}, 0, 4, {{{5, 5}, {5, 5}}}},       // a point
  };
  for (const Case& c : cases) {
    TPropertiesCanvas canvas;
    DrawArrow(canvas, c.from, c.to, c.length, c.width);
    // An assertion, since the loop below indexes the recorded lines by the expected count.
    ASSERT_EQ(canvas.Lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(canvas.Lines[i].first, c.lines[i].first) << i;
      EXPECT_EQ(canvas.Lines[i].second, c.lines[i].second) << i;
    }
  }
}

TEST(GrphUtils, WrapText) {
  using Texts = std::vector<TPropertiesCanvas::Text>;
  // Lines are 14 pixels apart, the text height of 12 plus 2. In a width of 42 seven characters
  // fit, "abcd ef", so the break falls back to the blank. Without flags 60 pixels never fit into
  // 36: after seven new lines y is 98, and no further line fits in 100.
  struct Case {
    int flags;
    const char* text;
    TRect rect;
    Texts written;
    int lines, chars;
  } cases[] = {
      // The first word and part of the second fit: the blank goes with the second word.
      {wtBreakAtBlanks, "abcd efgh", {0, 0, 42, 100}, {{0, 0, "abcd"}, {0, 14, " efgh"}}, 1, 9},
      {wtBreakAnywhere, "abcdefghij", {0, 0, 36, 100}, {{0, 0, "abcdef"}, {0, 14, "ghij"}}, 1, 10},
      {0, "abcdefghij", {0, 0, 36, 100}, {}, 7, 0},  // new lines until the rectangle is full
      {wtBreakAtBlanks, "ab cd ef gh", {0, 0, 36, 13}, {{0, 0, "ab cd"}}, 1, 5},  // the rectangle is full
      {wtBreakAtBlanks, "fits", {0, 0, 100, 20}, {{0, 0, "fits"}}, 0, 4},
  };
  for (const Case& c : cases) {
    TPropertiesCanvas canvas;
    TPoint pos{c.rect.Left, c.rect.Top};
    // Starting from -1 shows that the count is really set, even in the case where nothing is
    // written and it must be 0.
    int lines = 0, chars = -1;
    WrapText(c.flags, c.text, canvas, c.rect, pos, lines, chars, false);
    EXPECT_EQ(canvas.Texts, c.written) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(chars, c.chars) << c.text;
  }
  TPropertiesCanvas metrics;
  // Positions count from 1 and 0 means no blank: the blanks in this text are characters 3 and 6,
  // and a limit of 5 leaves out the second. A limit past the end is allowed.
  EXPECT_EQ(LastBlankBefore("ab cd ef", 5), 3);
  EXPECT_EQ(LastBlankBefore("ab cd ef", 99), 6);
  EXPECT_EQ(LastBlankBefore("abcd", 4), 0);
  EXPECT_EQ(LastBlankBefore("ą ę", 3), 2);  // characters, not bytes
  // Thirty pixels hold five characters of 6, though those five take ten bytes. In the next call
  // only 2 pixels remain right of x = 28, so none fits.
  EXPECT_EQ(FitChars(metrics, {0, 0, 30, 10}, "ąęćźż!", {0, 0}), 5);
  EXPECT_EQ(FitChars(metrics, {0, 0, 30, 10}, "abc", {28, 0}), 0);
  // Without flags a text too long for the rest of a line goes whole onto the next one.
  TPropertiesCanvas canvas;
  TPoint pos{30, 0};
  int lines = 0, chars = 0;
  // Only 6 pixels are left on the first line and the text needs 24, but a full line of 36 holds
  // it, so a single new line is enough.
  WrapText(0, "abcd", canvas, {0, 0, 36, 100}, pos, lines, chars, false);
  EXPECT_EQ(canvas.Texts, (Texts{{0, 14, "abcd"}}));
  // Measuring writes nothing.
  TPropertiesCanvas measure;
  // Back to the corner, so that measuring meets the same conditions as the first case of the table
  // and must count the same 9 characters.
  pos = {0, 0};
  WrapText(wtBreakAtBlanks, "abcd efgh", measure, {0, 0, 42, 100}, pos, lines, chars, true);
  EXPECT_TRUE(measure.Texts.empty());
  EXPECT_EQ(chars, 9);
}

TEST(GrphUtils, PlotNavigation) {
  TChartCore chart;
  std::vector<TPlot*> list;
  for (int i = 0; i < 5; ++i) list.push_back(chart.Plots().AddPlot());
  list[1]->SetVisible(false);
  list[3]->SetVisible(false);
  // A plot that is not in the list. Searching forward from it, or from null, begins at the front,
  // while searching backward finds nothing.
  TPlot stranger(nullptr);
  EXPECT_EQ(NextPlotWithVisible(list, list[0], true), list[2]);
  EXPECT_EQ(NextPlotWithVisible(list, &stranger, true), list[0]);
  // The last argument is the visibility looked for; with false the first hidden plot is found.
  EXPECT_EQ(NextPlotWithVisible(list, nullptr, false), list[1]);
  // The search ends at the last plot and does not wrap round to the front.
  EXPECT_EQ(NextPlotWithVisible(list, list[4], true), nullptr);
  EXPECT_EQ(PrevPlotWithVisible(list, list[4], true), list[2]);
  EXPECT_EQ(PrevPlotWithVisible(list, &stranger, true), nullptr);
  EXPECT_EQ(LastPlotWithVisible(list, false), list[3]);
  EXPECT_EQ(LastPlotWithVisible({}, true), nullptr);
}

TEST(ChartTexts, GroupsAndTimeUnits) {
  EXPECT_EQ(LangText("grphUtils", "STR_HOURS"), "godz");
  EXPECT_EQ(LangText("VkChart", "TXT_SAVE_TO_CSV"), "Zapisz do pliku CSV");
  EXPECT_EQ(LangText("VkChart", "STR_CHART_MNU_HLOC"), "Przewijanie wykresów, przesuwanie wzdłuż osi czasu etc");
  EXPECT_EQ(LangText("VkChart", "FULL_LABEL"), "Pełnej długości");
  ReloadTimeUnitTexts();
  EXPECT_EQ(TimeUnitWords().Days, "dni");
  EXPECT_EQ(TimeUnitWords().MilliSeconds, "ms");
  // A second start-up adds nothing.
  const size_t groups = GlobDictionary().ChildCount();
  InitChart();
  EXPECT_EQ(GlobDictionary().ChildCount(), groups);
}

}  // namespace

namespace {

TEST(ChartTexts, TranslateTextsReloadsTheHeaderLabels) {
  TChartCore chart;
  TXLangItem* item = ChartTexts()->FindItem("TXT_STARTTIME_ShortLbl");
  ASSERT_NE(item, nullptr);
  const std::string saved = item->Text;
  item->Text = "Begin:";
  // The label keeps the text it was given when the chart was made; a changed dictionary entry
  // reaches it only through TranslateTexts.
  EXPECT_EQ(chart.PropLabels().GetItem(0)->GetText(lkShort), "Start:");
  chart.TranslateTexts();
  EXPECT_EQ(chart.PropLabels().GetItem(0)->GetText(lkShort), "Begin:");
  // The entry outlives this test, and others expect "Start:". The checks above are expectations
  // and not assertions, so this line is reached even when one of them fails.
  item->Text = saved;
  EXPECT_EQ(TimeUnitWords().Hours, "godz");
}

}  // namespace
