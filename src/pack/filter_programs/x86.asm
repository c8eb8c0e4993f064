; x86 code: the 32-bit fields after E8 (call) and E9 (jump) bytes hold absolute addresses in the
; packed data; this turns them back into the relative ones of the program.
;   r4  block length (the block is at 0)
;   r6  position of the block in the file
; Fields that start before the last four bytes are seen; a field is skipped whether it changed
; or not. Positions count modulo 16 MB, so that code anywhere in a long file keeps addresses in
; the range that converts. An address a at position p (of the field, modulo 16 MB):
;   0 <= a < 2^24             becomes a - p
;   a < 0 and a + p >= 0      becomes a + 2^24
;   anything else             stays
; Blocks of 0x3C000 bytes or more would reach the global area and pass unchanged.
        mov     r0, 0
        cmp     r4, 0x3C000
        jae     done
        mov     r5, r4
        sub     r5, 4                   ; the scan stops 4 bytes before the end
        jbe     done                    ; (no field fits in 4 bytes or fewer)
scan:   cmp     r0, r5
        jae     done
        movzx   r1, [r0]
        inc     r0
        and     r1, 0xFE                ; E8 and E9 alike
        cmp     r1, 0xE8
        jnz     scan
        mov     r2, [r0]
        mov     r3, r0
        add     r3, r6
        and     r3, 0xFFFFFF
        test    r2, r2
        js      negative
        cmp     r2, 0x1000000
        jae     next
        sub     r2, r3
        mov     [r0], r2
        jmp     next
negative:
        add     r3, r2
        js      next
        add     r2, 0x1000000
        mov     [r0], r2
next:   add     r0, 4
        jmp     scan
done:   ret
