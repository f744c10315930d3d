#include "upgrade/dialogue.hpp"

int main() { zelq::RunUpgrade(); }
