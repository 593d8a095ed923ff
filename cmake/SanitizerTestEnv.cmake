# Read by CTest before it starts the tests of a -DCORVANTA_SANITIZE=ON build; the tests
# and the programs they start inherit it. UBSan only prints a report and goes on unless
# told to halt, so without this a report would not fail the test that met it.
set(ENV{UBSAN_OPTIONS} "halt_on_error=1:print_stacktrace=1")
