; zx81chars.asm – the character codes of the ZX81 display file, as sources for
; that machine share them: "__" is the space, "_A" … "_Z" the letters.
; ┌──────────┬────────────────────────────┐
; │ 00–0B    │ space, graphics, quote, £  │
; │ 0C–1B    │ $ : ? ( ) > < = + - * / ; , . 0 … │
; │ 1C–3F    │ digits 0–9, letters A–Z    │
; └──────────┴────────────────────────────┘
__:     EQU     $00             ; space
_QT:    EQU     $0B             ; "
_DL:    EQU     $0D             ; $
_CL:    EQU     $0E             ; :
_QM:    EQU     $0F             ; ?
_MI:    EQU     $16             ; −
_FS:    EQU     $1B             ; .
_0:     EQU     $1C
_1:     EQU     $1D
_2:     EQU     $1E
_A      equ     $26
_B      equ     _A+1
_C      equ     _A+2
_D      equ     _A+3
_E      equ     _A+4
_F      equ     _A+5
_H      equ     _A+7
_I      equ     _A+8
_K      equ     _A+10
_L      equ     _A+11
_M      equ     _A+12
_N      equ     _A+13
_O      equ     _A+14
_P      equ     _A+15
_R      equ     _A+17
_S      equ     _A+18
_T      equ     _A+19
_U      equ     _A+20
_V      equ     _A+21
_Y      equ     _A+24
