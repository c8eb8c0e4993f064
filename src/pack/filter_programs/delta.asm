; Interleaved byte channels (fixed-width records, interleaved samples): the packed block holds
; each channel's differences in turn, channel 0 first. Each byte b of channel c gives the next
; value of that channel, p - b (bytes), written every r0 bytes from L + c.
;   r0  number of channels (the record's width)
;   r4  block length L (the block is at 0, the result goes to L)
; Blocks of 0x1E000 bytes or more would reach the global area: the result is then not written.
        mov     [0x3C020], r4           ; the result lies after the block
        cmp     r4, 0x1E000
        jae     done
        mov     r1, r0                  ; channels beyond the block find no bytes
        cmp     r1, r4
        jbe     counted
        mov     r1, r4
counted:
        add     r1, r4                  ; r1: end of the first row of the result
        mov     r3, r4                  ; r3: start of the channel in the result
        mov     r5, 0                   ; the last position a channel writes is at or past
        cmp     r0, r4                  ; L - r0, or 0 when r0 >= L; comparing with it
        jae     last_row                ; never lets a position step past 2^32
        mov     r5, r4
        sub     r5, r0
last_row:
        add     r4, r5                  ; r4: L + that position
        mov     r2, 0                   ; r2: next packed byte
channel:
        cmp     r3, r1
        jae     done
        mov     r5, r3
        mov     r6, 0
value:  sub.b   r6, [r2]
        inc     r2
        mov.b   [r5], r6
        cmp     r5, r4
        jae     next
        add     r5, r0
        jmp     value
next:   inc     r3
        jmp     channel
done:   ret
