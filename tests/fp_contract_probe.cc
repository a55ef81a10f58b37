// a * b + c in the two shapes that a compiler allowed to contract turns into
// fused multiply-add instructions: a scalar expression and a loop it
// vectorises. tests/fp_contract.sh disassembles this file compiled with the
// project's flags (no fused instruction may appear) and with contraction
// on (one must appear, or the check could not see them).
double fp_contract_probe_scalar(double a, double b, double c) {
  return a * b + c;
}

void fp_contract_probe_loop(double* y, const double* x, double a, int n) {
  for (int i = 0; i < n; ++i) y[i] = a * x[i] + y[i];
}
