/* A DLL that exports mexFunction by name and a second function by ordinal alone, with no name:
   the DLL table check must refuse it (windows_dll_table_check_rejects_ordinal_export). */
void mexFunction(int nlhs, void* plhs[], int nrhs, const void* prhs[]) {
  (void)nlhs, (void)plhs, (void)nrhs, (void)prhs;
}
int hiddenByOrdinal(void) { return 1; }
