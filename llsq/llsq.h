// Linear least squares by Householder reflections with column pivoting.
#pragma once

// Solves the system in the fit state: finds the npar values x that minimise
// the sum over equations i = 1..neq of (sum_k amat(k, i) x(k) - bvec(i))^2
// and stores them in xsol(1..npar).
//
// Requires 1 <= npar <= 20, npar <= neq <= 1000 and independent columns.
// On entry amat(1..npar, 1..neq) and bvec(1..neq) hold the system. On exit
// they hold the factorisation and the transformed right-hand side; nothing
// outside them is touched. Every result is rounded exactly as the plain
// column-by-column algorithm rounds it.
// Pivot rule: at each step the remaining column with the largest remaining
// sum of squares, the lowest position on ties; a zero sum is never chosen.
// A matrix of zeros writes "  MATRIX IS ZERO" and leaves xsol unchanged.
// A reflection of zero length (dependent columns) ends the run with KO-01,
// an overflow with KO-02.
void llsq();
