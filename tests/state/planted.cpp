// What the state check must find, and what it must let pass: a mutable
// variable at namespace scope, one in an unnamed namespace and a static
// buffer inside a function are found; constant tables are not.
extern const int PlantedTable[];
extern const char* const PlantedName;

int g_planted = 1;
namespace {
char g_plantedBuffer[16];
}
const int PlantedTable[] = {1, 2, 3};
const char* const PlantedName = "planted";

char* PlantedText() {
    static char text[8];
    g_plantedBuffer[0] = text[0];
    return text;
}
