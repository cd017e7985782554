// The one compilation the test programs' shared precompiled headers are made for (see
// qov_test in cmake/qov.cmake); it has no code of its own.
