/* The user-function library's session calls. */
#ifndef UF_H_INCLUDED
#define UF_H_INCLUDED

#ifdef __cplusplus
extern "C" {
#endif

/* 0 is success; any other value is an error code for NXOpen::NXException::Create. */
int UF_initialize(void);
int UF_terminate(void);

#ifdef __cplusplus
}
#endif

#endif
