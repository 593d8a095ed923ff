#pragma once
#include <complex>
#include <vector>

namespace corvanta::test {

using cplx = std::complex<double>;

// A single-phase-to-earth fault on phase R of a line fed from the relay end:
// source E behind Zs, line of length L with Z1, Z0 per km, at the far end either an
// unearthed load ZL or, with FarSource, a second source Er behind Zr (earthed).
// The relay-end phasors before and after the fault come from the sequence
// networks; the samples are sqrt(2)*|X|*cos(2*pi*f*n/fs + arg X), stepping from
// the healthy to the fault phasors at FaultSample.
struct TFaultCase {
  double F = 50.0, Fs = 1000.0;
  double Length = 100.0;
  cplx Z1{0.1, 0.4}, Z0{0.3, 1.2};
  cplx Zs{0.5, 5.0};
  cplx ZL{150.0, 30.0};
  double E = 63500.0;  // phase voltage, V rms
  double Distance = 40.0;
  double Rf = 0.0;
  bool Behind = false;  // fault behind the relay, inside the source impedance (needs FarSource)
  double BehindShare = 0.3;  // share of Zs between that fault and the relay
  bool FarSource = false;
  bool ThreePhase = false;  // a symmetric fault of all three phases through Rf each
  cplx Zr{1.0, 10.0};
  double ErAngleDeg = -10.0;
  long Count = 300;
  long FaultSample = 140;
};

struct TPhasors {
  cplx U[3], I[3];
};

struct TGenerated {
  TPhasors Healthy, Fault;
  std::vector<double> U[3], I[3];  // samples, primary units
};

TGenerated GenerateFault(const TFaultCase& c);

}  // namespace corvanta::test
