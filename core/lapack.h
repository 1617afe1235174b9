#pragma once
// The BLAS and LAPACK routines the optimizer calls, declared once, with thin
// C++ wrappers that pass every scalar by address as Fortran expects.
// Matrices are column by column with the leading dimension given.
// LAPACK's info: a negative value means a bad argument (a bug of ours, so the
// run ends with std::logic_error); a positive value is a numerical outcome the caller decides about.
#include <cstddef>

extern "C" {
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y,
            const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t trans_len);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t uplo_len, std::size_t trans_len,
            std::size_t diag_len);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t trans_len);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, std::size_t uplo_len);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t uplo_len, std::size_t trans_len);
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);
}

namespace ostrel::la {

// Throws std::logic_error("Internal error: ROUTINE rejected argument K") on info < 0.
void check_info(const char* routine, int info);

inline double dot(int n, const double* x, const double* y) {
  const int one = 1;
  return ddot_(&n, x, &one, y, &one);
}
inline void axpy(int n, double alpha, const double* x, double* y) {
  const int one = 1;
  daxpy_(&n, &alpha, x, &one, y, &one);
}
inline double nrm2(int n, const double* x) {
  const int one = 1;
  return dnrm2_(&n, x, &one);
}
// y = alpha op(A) x + beta y, A is m x n with leading dimension lda.
inline void gemv(char trans, int m, int n, double alpha, const double* a, int lda,
                 const double* x, double beta, double* y) {
  const int one = 1;
  dgemv_(&trans, &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
}
// Overwrites x with op(A)^-1 x, A triangular (uplo 'U' or 'L') of order n.
inline void trsv(char uplo, char trans, char diag, int n, const double* a, int lda, double* x) {
  const int one = 1;
  dtrsv_(&uplo, &trans, &diag, &n, a, &lda, x, &one, 1, 1, 1);
}
// C = alpha op(A) op(B) + beta C, C is m x n, inner size k.
inline void gemm(char transa, char transb, int m, int n, int k, double alpha, const double* a,
                 int lda, const double* b, int ldb, double beta, double* c, int ldc) {
  dgemm_(&transa, &transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}
inline int getrf(int m, int n, double* a, int lda, int* ipiv) {
  int info = 0;
  dgetrf_(&m, &n, a, &lda, ipiv, &info);
  check_info("dgetrf", info);
  return info;
}
inline int getri(int n, double* a, int lda, const int* ipiv, double* work, int lwork) {
  int info = 0;
  dgetri_(&n, a, &lda, ipiv, work, &lwork, &info);
  check_info("dgetri", info);
  return info;
}
// Solves op(A) X = B with the LU factors and pivots that getrf left.
inline void getrs(char trans, int n, int nrhs, const double* lu, int lda, const int* ipiv,
                  double* b, int ldb) {
  int info = 0;
  dgetrs_(&trans, &n, &nrhs, lu, &lda, ipiv, b, &ldb, &info, 1);
  check_info("dgetrs", info);
}
inline int gesv(int n, int nrhs, double* a, int lda, int* ipiv, double* b, int ldb) {
  int info = 0;
  dgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
  check_info("dgesv", info);
  return info;
}
inline int potrf(char uplo, int n, double* a, int lda) {
  int info = 0;
  dpotrf_(&uplo, &n, a, &lda, &info, 1);
  check_info("dpotrf", info);
  return info;
}
// Solves A X = B with the Cholesky factor that potrf left in the `uplo` triangle.
inline void potrs(char uplo, int n, int nrhs, const double* factor, int lda, double* b, int ldb) {
  int info = 0;
  dpotrs_(&uplo, &n, &nrhs, factor, &lda, b, &ldb, &info, 1);
  check_info("dpotrs", info);
}
// C = alpha op(A) op(A)^T + beta C in the `uplo` triangle of the n x n C;
// op(A) is n x k.
inline void syrk(char uplo, char trans, int n, int k, double alpha, const double* a, int lda,
                 double beta, double* c, int ldc) {
  dsyrk_(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}
inline int geqrf(int m, int n, double* a, int lda, double* tau, double* work, int lwork) {
  int info = 0;
  dgeqrf_(&m, &n, a, &lda, tau, work, &lwork, &info);
  check_info("dgeqrf", info);
  return info;
}
// QR with column pivoting: A P = Q R. jpvt (n values) marks with a nonzero
// the columns that must lead; on return jpvt[k] is the 1-based column of A
// in position k. lwork = -1 asks for the best lwork, written to work[0].
inline int geqp3(int m, int n, double* a, int lda, int* jpvt, double* tau, double* work,
                 int lwork) {
  int info = 0;
  dgeqp3_(&m, &n, a, &lda, jpvt, tau, work, &lwork, &info);
  check_info("dgeqp3", info);
  return info;
}
inline int orgqr(int m, int n, int k, double* a, int lda, const double* tau, double* work,
                 int lwork) {
  int info = 0;
  dorgqr_(&m, &n, &k, a, &lda, tau, work, &lwork, &info);
  check_info("dorgqr", info);
  return info;
}

}  // namespace ostrel::la
