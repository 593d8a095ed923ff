#include "FaultGenerator.h"

#include <cmath>
#include <numbers>

namespace corvanta::test {

namespace {

const cplx a = std::polar(1.0, 2.0 * std::numbers::pi / 3.0);

void ToPhases(cplx x0, cplx x1, cplx x2, cplx out[3]) {
  out[0] = x0 + x1 + x2;
  out[1] = x0 + a * a * x1 + a * x2;
  out[2] = x0 + a * x1 + a * a * x2;
}

cplx Parallel(cplx x, cplx y) { return x * y / (x + y); }

}  // namespace

TGenerated GenerateFault(const TFaultCase& c) {
  const cplx es = c.E;
  const cplx er = c.FarSource ? std::polar(c.E, c.ErAngleDeg * std::numbers::pi / 180.0) : cplx{};
  const cplx zr1 = c.FarSource ? c.Zr : c.ZL;
  const bool earthedFar = c.FarSource;
  const cplx ipre = (es - er) / (c.Zs + c.Length * c.Z1 + zr1);

  // Sequence branches seen from the fault: left towards the relay's source, right
  // towards the far end. A fault behind the relay sits inside the source impedance,
  // a share of it away from the relay.
  const double d = c.Behind ? 0.0 : c.Distance;
  const cplx zsLeft = c.Behind ? (1.0 - c.BehindShare) * c.Zs : c.Zs;
  const cplx zsRight = c.Behind ? c.BehindShare * c.Zs : cplx{};
  const cplx zl1 = zsLeft + d * c.Z1, zr1b = zsRight + (c.Length - d) * c.Z1 + zr1;
  const cplx zl0 = zsLeft + d * c.Z0;
  const cplx vf = es - ipre * zl1;
  const cplx zth1 = Parallel(zl1, zr1b);
  cplx zth0 = zl0;
  cplx kr0 = 1.0;  // share of the zero-sequence fault current in the left branch
  if (earthedFar) {
    const cplx zr0b = zsRight + (c.Length - d) * c.Z0 + c.Zr;
    zth0 = Parallel(zl0, zr0b);
    kr0 = zr0b / (zl0 + zr0b);
  }
  // A symmetric fault drives only the positive-sequence network.
  const cplx if0 = c.ThreePhase ? 0.0 : vf / (2.0 * zth1 + zth0 + 3.0 * c.Rf);
  const cplx if1 = c.ThreePhase ? vf / (zth1 + c.Rf) : if0;
  const cplx kr1 = zr1b / (zl1 + zr1b);

  cplx i1, i2, i0, v1, v2, v0;
  if (!c.Behind) {
    i1 = ipre + if1 * kr1;
    i2 = if0 * kr1;
    i0 = if0 * kr0;
    v1 = es - c.Zs * i1;
    v2 = -c.Zs * i2;
    v0 = -c.Zs * i0;
  } else {
    // The relay measures the line current, which now flows from the far end
    // through the relay towards the fault.
    i1 = ipre - if1 * (1.0 - kr1);
    i2 = -if0 * (1.0 - kr1);
    i0 = -if0 * (1.0 - kr0);
    v1 = vf - zth1 * if1 - zsRight * i1;
    v2 = -zth1 * if0 - zsRight * i2;
    v0 = -zth0 * if0 - zsRight * i0;
  }

  TGenerated g;
  ToPhases(0.0, es - c.Zs * ipre, 0.0, g.Healthy.U);
  ToPhases(0.0, ipre, 0.0, g.Healthy.I);
  ToPhases(v0, v1, v2, g.Fault.U);
  ToPhases(i0, i1, i2, g.Fault.I);

  const double w = 2.0 * std::numbers::pi * c.F / c.Fs;
  for (int p = 0; p < 3; ++p) {
    g.U[p].resize(static_cast<size_t>(c.Count));
    g.I[p].resize(static_cast<size_t>(c.Count));
    for (long n = 0; n < c.Count; ++n) {
      const TPhasors& ph = n < c.FaultSample ? g.Healthy : g.Fault;
      double t = w * static_cast<double>(n);
      g.U[p][static_cast<size_t>(n)] = std::numbers::sqrt2 * std::abs(ph.U[p]) * std::cos(t + std::arg(ph.U[p]));
      g.I[p][static_cast<size_t>(n)] = std::numbers::sqrt2 * std::abs(ph.I[p]) * std::cos(t + std::arg(ph.I[p]));
    }
  }
  return g;
}

}  // namespace corvanta::test
