// Linked from every object of the engine library and the framework's core and
// MIDI modules alone (see CMakeLists.txt). Linking is the check: an engine
// object that calls into any other module leaves a symbol undefined here.
int main()
{
    return 0;
}
