#!/usr/bin/env bash
# Checks that every #include "..." runs down the layers of the source tree:
#  - no folder includes a folder of a higher layer;
#  - code without Qt (the core folders) includes nothing of a windowed folder;
#  - product code never includes the simulators (sim/); tests and benchmarks of the
#    folders may, sim's own code is not product code;
#  - no two folders include each other;
#  - the main program's rooms (app/<room>/) include only rooms below them; their tests
#    share one test program and may reach any room.
# Code under tests/, bench/, fuzz/, tools/ and testing/ belongs to its folder's layer.
# An include names a header by its file name (every library puts its folder on the
# include path); a name that several folders hold is taken from the includer's own
# folder, else from the lowest layer. Prints one line per finding; exits 1 on any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder -> layer, from the bottom. A folder not named here takes its first
# component's layer (drivers/x -> drivers).
layers='
platform 0
foundation 1
foundation/gui 2 gui
comtrade 2
devicehost/protocol 2
comtrade/gui 3 gui
devicehost 3
driverframework 3
cmm 3
drivers 4
locator 4
mathlib 4
exchange 4
chart 5 gui
cfgedit 6 gui
viewers 6 gui
translator 6 gui
app 7 gui
sim 8 tool
lang 8 tool
'

# The rooms of app/, from the bottom; rooms of one rank include none of each other.
rooms='base 0 tree 1 devwin 2 recordings 2 launch 3 main 4'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -- '*.h' '*.hpp' '*.cpp' '*.c'; }
else
  list_sources() { find . -path ./build -prune -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print | sed 's|^\./||'; }
fi

sources=$(list_sources)
# file:line:#include "name"
includes=$(printf '%s\n' "$sources" | tr '\n' '\0' | xargs -0 grep -H -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)

awk -v layers="$layers" -v rooms="$rooms" -v sources="$sources" '
function folder(path,   n, p, two) {
  n = split(path, p, "/")
  if (n < 3) return p[1]
  two = p[1] "/" p[2]
  if (two in layer) return two
  if (p[1] == "drivers" || p[1] == "cmm") return two
  return p[1]
}
function rank(f,   p) {
  if (f in layer) return layer[f]
  split(f, p, "/")
  return (p[1] in layer) ? layer[p[1]] : -1
}
function kind(f,   p) {
  if (f in kinds) return kinds[f]
  split(f, p, "/")
  return (p[1] in kinds) ? kinds[p[1]] : ""
}
function istest(path) { return path ~ /(^|\/)(tests|bench|fuzz|tools|testing)\// }
function normalize(path,   n, p, i, out, k) {
  n = split(path, p, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (p[i] == "." || p[i] == "") continue
    if (p[i] == ".." && k > 0) { k--; continue }
    out[++k] = p[i]
  }
  path = ""
  for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
  return path
}
function resolve(from, name,   dir, cand, n, c, i, best, base) {
  dir = from; sub(/[^\/]*$/, "", dir)
  cand = normalize(dir name)
  if (cand in exists) return cand
  base = name; sub(/.*\//, "", base)
  if (!(base in byname)) return ""
  n = split(byname[base], c, " ")
  if (n == 1) return c[1]
  best = ""
  for (i = 1; i <= n; i++) if (folder(c[i]) == folder(from)) return c[i]
  for (i = 1; i <= n; i++) if (best == "" || rank(folder(c[i])) < rank(folder(best))) best = c[i]
  return best
}
function room(path,   p) {
  if (split(path, p, "/") < 3 || p[1] != "app" || !(p[2] in roomrank)) return ""
  return p[2]
}
function report(msg) { print msg; bad++ }
BEGIN {
  n = split(layers, l, "\n")
  for (i = 1; i <= n; i++) {
    if (split(l[i], w, " ") < 2) continue
    layer[w[1]] = w[2] + 0
    if (w[3] != "") kinds[w[1]] = w[3]
  }
  n = split(rooms, w, " ")
  for (i = 1; i < n; i += 2) roomrank[w[i]] = w[i + 1] + 0
  n = split(sources, s, "\n")
  for (i = 1; i <= n; i++) {
    if (s[i] == "") continue
    exists[s[i]] = 1
    base = s[i]; sub(/.*\//, "", base)
    byname[base] = (base in byname) ? byname[base] " " s[i] : s[i]
  }
}
{
  split($0, parts, ":"); file = parts[1]
  name = $0; sub(/^[^"]*"/, "", name); sub(/".*$/, "", name)
  target = resolve(file, name)
  if (target == "") next
  a = folder(file); b = folder(target)
  fr = room(file); tr = room(target)
  if (fr != "" && tr != "" && fr != tr && !istest(file) && roomrank[tr] >= roomrank[fr])
    report(file ": includes " target " (room app/" fr " -> app/" tr ", not below it)")
  if (a == b) next
  ra = rank(a); rb = rank(b)
  if (ra < 0) { report(file ": folder " a " has no layer in scripts/check-layers.sh"); next }
  if (b == "sim") {
    if (!istest(file) && a != "lang") report(file ": product code includes the simulator header " target)
    next
  }
  if (rb > ra) report(file ": includes " target " (" a ", layer " ra " -> " b ", layer " rb ")")
  else if (kind(a) == "" && kind(b) == "gui") report(file ": code without Qt includes the windowed " target)
  if (kind(a) != "tool" && kind(b) != "tool") {
    edge[a SUBSEP b] = 1
    if (!((a SUBSEP b) in example)) example[a SUBSEP b] = file " -> " target
  }
}
END {
  for (e in edge) {
    split(e, ab, SUBSEP)
    if (ab[1] < ab[2] && ((ab[2] SUBSEP ab[1]) in edge))
      report("folders " ab[1] " and " ab[2] " include each other: " example[e] "; " example[ab[2] SUBSEP ab[1]])
  }
  if (bad) { print bad " layering finding(s)"; exit 1 }
}
' <<<"$includes"
