; 16-bit audio: each sample is predicted from the two before it in its channel (2 a - b) and
; the packed block holds the differences, zigzagged (0, -1, 1, -2, ... as 0, 1, 2, 3, ...):
; the low bytes of all samples first, then the high bytes.
;   r0  number of channels, 1 to 8
;   r4  block length L (the block is at 0)
; The result goes to L + 32, after the last two frames of the block before (at most 32
; bytes), which the program keeps in its globals from run to run; its first run starts from
; silence. Other channel counts, or blocks of 0x1DF00 bytes or more, pass unchanged.
; Cells in the global area: 0x3C040 the 32 kept bytes, 0x3C060 the number of samples.
        cmp     r4, 0x1DF00
        jae     done
        test    r0, r0
        jz      done
        cmp     r0, 8
        ja      done
        mov     r5, r4
        add     r5, 32
        mov     [0x3C020], r5           ; the result
        mov     r1, 0x3C040             ; the history: silence on the first run, else the
        mov     r2, r4                  ; bytes kept by the run before
history:
        mov     r6, 0
        cmp     [0x3C02C], 0
        jz      silence
        mov     r6, [r1]
silence:
        mov     [r2], r6
        add     r1, 4
        add     r2, 4
        cmp     r1, 0x3C060
        jb      history
samples:
        mov     r6, r4
        shr     r6, 1
        mov     [0x3C060], r6           ; n samples: low bytes at 0, high bytes at n
        mov     r1, r6                  ; r1: next high byte
        mov     r2, r5                  ; r2: next sample of the result
        shl     r0, 1
        mov     r3, r2
        sub     r3, r0                  ; r3: the sample before in the channel
        mov     r4, r3
        sub     r4, r0                  ; r4: the one before that
        mov     r0, 0                   ; r0: next low byte
sample: cmp     r0, [0x3C060]
        jae     keep
        movzx   r5, [r1]
        shl     r5, 8
        movzx   r6, [r0]
        or      r5, r6
        mov     r6, r5
        shr     r5, 1
        and     r6, 1
        neg     r6
        xor     r5, r6                  ; the difference
        mov     r6, [r3]
        add     r5, r6
        add     r5, r6
        sub     r5, [r4]
        mov     [r2], r5                ; the high half is overwritten by the next sample
        inc     r0
        inc     r1
        add     r2, 2
        add     r3, 2
        add     r4, 2
        jmp     sample
keep:   mov     r1, 0x3C040             ; the last 32 bytes before the end of the result
        sub     r2, 32
kept:   mov     r6, [r2]
        mov     [r1], r6
        add     r1, 4
        add     r2, 4
        cmp     r1, 0x3C060
        jb      kept
        mov     [0x3C030], 32
done:   ret
