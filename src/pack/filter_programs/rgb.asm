; 24-bit images: the packed block holds, for each of the three byte planes of the pixels in
; turn, the differences from a prediction: the pixel before on the row while there is no row
; above, else the one of left, above and above-left nearest to left + above - above-left. Then
; the middle byte of each pixel is added back to the two beside it from r1 on.
;   r0  bytes per row + 3
;   r1  the first pixel's position (from it every third byte gets the one after it added to it
;       and to the one after that)
;   r4  block length L (the block is at 0, the result goes to L)
; Blocks of 0x1E000 bytes or more, or a negative r1, leave the result unwritten.
; Cells in the global area past its header: 0x3C060 r1, 0x3C064 the plane, 0x3C068 above,
; 0x3C06C above-left, 0x3C070 |above - above-left|, 0x3C074 |left - above-left|.
        mov     [0x3C020], r4
        cmp     r4, 0x1E000
        jae     done
        test    r1, r1
        js      done
        mov     [0x3C060], r1
        sub     r0, 3                   ; r0: bytes per row
        mov     r2, 0                   ; r2: next packed byte
        mov     [0x3C064], 0
plane:  mov     r1, [0x3C064]           ; r1: position in the plane
        mov     r3, 0                   ; r3: the last value (left)
pixel:  cmp     r1, r4
        jae     next_plane
        mov     r5, r1
        sub     r5, r0                  ; the row above starts at 3 (signed compare)
        mov     r6, r5
        xor     r6, 0x80000000
        cmp     r6, 0x80000003
        jb      predicted
        add     r5, r4
        movzx   r6, [r5]
        mov     [0x3C068], r6
        movzx   r5, [r5+0xFFFFFFFD]
        mov     [0x3C06C], r5
        sub     r6, r5
        jns     pa_done
        neg     r6
pa_done:
        mov     [0x3C070], r6
        mov     r6, r3
        sub     r6, r5
        jns     pb_done
        neg     r6
pb_done:
        mov     [0x3C074], r6
        mov     r6, r3
        add     r6, [0x3C068]
        sub     r6, r5
        sub     r6, r5
        jns     pc_done
        neg     r6                      ; r6: |left + above - 2 above-left|
pc_done:
        mov     r5, [0x3C070]
        cmp     r5, [0x3C074]
        ja      not_left
        cmp     r5, r6
        jbe     predicted               ; left
not_left:
        mov     r5, [0x3C074]
        cmp     r5, r6
        ja      above_left
        mov     r3, [0x3C068]
        jmp     predicted
above_left:
        mov     r3, [0x3C06C]
predicted:
        movzx   r6, [r2]
        inc     r2
        sub     r3, r6
        and     r3, 0xFF
        mov     r5, r1
        add     r5, r4
        mov.b   [r5], r3
        add     r1, 3
        jmp     pixel
next_plane:
        inc     [0x3C064]
        cmp     [0x3C064], 3
        jb      plane
        cmp     r4, 3                   ; no whole pixel
        jb      done
        mov     r1, [0x3C060]
        mov     r6, r4
        sub     r6, 2
green:  cmp     r1, r6
        jae     done
        mov     r5, r1
        add     r5, r4
        movzx   r2, [r5+1]
        add.b   [r5], r2
        add.b   [r5+2], r2
        add     r1, 3
        jmp     green
done:   ret
