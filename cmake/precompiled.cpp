// The one source of the target that builds the program's shared precompiled header.
