#pragma once

namespace corvanta {

class TMathCall;

// The signal functions of MathLibHx, one routine each. A routine fills the call's
// output record (every sample, the range, the texts its naming rule gives) or raises
// EMathError; it never touches memory outside the call's records and buffers.
void FunNeg(TMathCall& call);
void FunMnoz(TMathCall& call);
void FunAbs(TMathCall& call);
void FunSuma(TMathCall& call);
void FunSuma3(TMathCall& call);
void FunSuma4(TMathCall& call);
void FunDodaj(TMathCall& call);
void FunRoznica(TMathCall& call);
void FunIloczyn(TMathCall& call);
void FunRms(TMathCall& call);
void FunAvr(TMathCall& call);
void FunOkno(TMathCall& call);
void FunMocP(TMathCall& call);
void FunMocQ(TMathCall& call);
void FunFaza(TMathCall& call);
void FunMocP1H(TMathCall& call);
void FunMocQ1H(TMathCall& call);
void FunFreq50(TMathCall& call);
void FunAdmin1H(TMathCall& call);
void FunKatAd1H(TMathCall& call);
void FunPierwiastek(TMathCall& call);
void FunStosunek(TMathCall& call);
void FunOpoznienie(TMathCall& call);
void FunModulNH(TMathCall& call);

}  // namespace corvanta
