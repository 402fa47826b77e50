// A product and a sum in one expression, compiled with the flags every
// target of the program gets, in a file of its own so that the compiler
// cannot fold the test's constants into it.

double productPlus(double a, double b, double c) { return a * b + c; }
