// The framework's standard messages.
#define AFX_IDP_FAILED_MEMORY_ALLOC 61706
