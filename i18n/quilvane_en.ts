<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Quilvane</name>
    <message>
        <source>Live run stopped: three frames in a row ended without a full block.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live run stopped: the line to the board was lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>実部</source>
        <translation>real part</translation>
    </message>
    <message>
        <source>虚部</source>
        <translation>imaginary part</translation>
    </message>
    <message>
        <source>ターゲットが接続されていません。 <byte value="xd"/>
</source>
        <translation>The target is not connected. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットとの接続が切れました。 <byte value="xd"/>
</source>
        <translation>The connection to the target was lost. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットから応答がありませんでした。 <byte value="xd"/>
</source>
        <translation>The target did not answer. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が時間内に終わりませんでした。 <byte value="xd"/>
</source>
        <translation>The target&apos;s answer did not end in time. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が途中で止まりました。 <byte value="xd"/>
</source>
        <translation>The target&apos;s answer stopped part way. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane(&amp;A)...</source>
        <translation>&amp;About Quilvane...</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane</source>
        <translation>About Quilvane</translation>
    </message>
    <message>
        <source>ターゲットが見つかりません。 <byte value="xd"/>
以下を試してください。 <byte value="xd"/>
<byte value="xd"/>
(1)USBの接続を確認する。  <byte value="xd"/>
(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 <byte value="xd"/>
(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 <byte value="xd"/>
</source>
        <translation>Target not found. <byte value="xd"/>
Please try the following. <byte value="xd"/>
<byte value="xd"/>
(1) Check the USB connection.  <byte value="xd"/>
(2) Check that the device driver is installed. <byte value="xd"/>
(3) Check that the Tarnwell project is written to the target. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 not fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 at %2, %3 of %4 bins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatch marks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All 1024 bins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home or a double click</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart as PNG...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart as SVG...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SVG images (*.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrum as CSV...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The values as tab-separated text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A live spectrum of the A/D input (F5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exponential average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average of the magnitude, by power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clears the average and the holds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest peaks of the magnitude (bins 1-511):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatches (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No spectrum fetched yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interpolated (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level (counts)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level (dBFS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Difference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnitude</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (kHz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial ports (the one chosen is probed and used if it is the board):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No serial ports.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run / Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Analysis panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-test...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>No board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; waiting for the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vectors:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolerance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bit-exact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SNR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the vectors and press Start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vector %1 of %2 (%3): sample line %4 of 1024, about %5 min %6 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>within tolerance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 vectors passed in %3 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board lost: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no board answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Input cancelled: %1 of %2 samples sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>スペクトル(%1)を最後まで受信できませんでした。 <byte value="xd"/>
</source>
        <translation>The spectrum (%1) was not received in full. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>受信: %1 / %2 バイト <byte value="xd"/>
</source>
        <translation>Received: %1 / %2 bytes <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1が見つかりません。</source>
        <translation>%1 not found.</translation>
    </message>
    <message>
        <source>The settings file %1 could not be read; it was set aside as %2 and the defaults are used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading: %1 of %2 samples, %3 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not found in %2 (choose the data folder with File &gt; Data folder or --data)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of FixedIn.txt, ram_0_real.txt and ram_0_imag.txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings reset to the defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: quilvane [--port PATH]... [--simulate [N]] [--data DIR] [--classic]
  --port PATH   probe only this serial device (repeatable, in the order given)
  --simulate [N]  use N built-in simulated boards (1)
  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt
  --classic     start with the analysis panel hidden (this time only)
  -h, --help    this text; --version  the version and the board id it looks for
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--peaks needs a whole number of 1 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--average needs N (2-256) or exp:ALPHA (0-1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--hold needs max or min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--vectors: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--vectors needs at least one name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--repeat needs a whole number of 1 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--wait-board needs a number of seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a number of milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>run needs a number of frames, 0 for no limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--png: %1 names no image format that can be written (.png, .bmp, .jpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--simulate needs 1 or more boards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--write-vector needs a vector name and a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--write-vector: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--simulate and --port cannot be used together: the simulated boards take the ports&apos; place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no command drew a plot; %1 not written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no spectrum was shown; %1 not written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waiting for the board...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>simulated board: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw blocks...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder for real-K.bin and imag-K.bin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time (ms)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes (hex)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent and received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The view stands still; the log goes on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the traffic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the tone at %1 Hz is not coherent (%2 bin off bin %3); the nearest coherent frequency is %4 Hz, %5 cycles in 1024 samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--fundamental needs --measure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--measure needs abs or run N among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measurements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waterfall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fundamental</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise floor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run mean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run spread (±1 sd)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no spectrum yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No measurement: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H%1 at %2 Hz: %3 dBc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Harmonics: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coherent: the tone sits on bin %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waterfall: the last %1 frames, newest at the top (%2 so far)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SNR %1 dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time since the run&apos;s start (s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fundamental %1 dBFS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>searching %1 serial ports for the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1: %n stale byte(s) drained before the fetch, the first %2</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n trailing byte(s) drained after the block</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Test Input stopped: the board took no more input after %1 of %2 samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--faults needs catalogue or all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--cover needs a whole number of 1 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--budget needs a number of seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--golden needs RUN or RUN:STEP, the numbers history and show print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--limit needs a whole number of 1 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a run number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 asks the results store: it takes no board commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serve takes no board commands and no --all: the clients give the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--listen needs serve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export needs --csv FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--peaks needs abs among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--average needs run N among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--hold needs run N among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live: frame %1, period %2 ms, %3 frames/s, %4 bad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quilvane spectrum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give up after a silence of</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give up after a total of</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serial or port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any outcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outcome:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Since:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show beside the live one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in the panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use as golden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results kept yet in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unfinished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a run first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results are not being kept: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Showing the stored %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Golden: %1; each fetched part is held against it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Golden %1 kept no %2 part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Golden %1: %2 matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Golden %1: %2 differs in %3 bins (%4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run refused: %1 is under way; cancel it or wait for it to end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote control off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote control: cannot listen on 127.0.0.1:%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote control on 127.0.0.1:%1, %2 of %3 clients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are not set): run quilvane-cli instead, or QT_QPA_PLATFORM=offscreen quilvane for a window no one sees</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot keep the run in %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs --db or QUILVANE_DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no run %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning: %1 is not a loopback address: whoever can reach it can drive the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a FIFO, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a device, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: larger than a sample file can be (1 MiB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>more than %1 values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a %2-digit binary value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file ends after %1 of %2 values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no such device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: in use by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: permission denied; the device belongs to the group %2: add your account to it (sudo usermod -aG %2 $USER) and log in again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>identification reply: %n byte(s) before the id: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n record(s) with digits that are not upper-case hex, bins %2</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n record(s) whose fifth byte is not a carriage return, bins %2</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Click: marker A · Shift+click: marker B · drag: zoom · wheel: zoom in frequency · +/−: zoom · middle drag, arrows: pan · Home, double click: full view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run</source>
        <comment>a stored run&apos;s number</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live run stopped after frame %1, %2 bad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live run stopped before its first frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live: waiting for the first frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board lost on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 board lost on %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board back on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, back at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--tolerance needs a number of LSB from 0 to 65535</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--fundamental needs a frequency in the measured band, %1 Hz (bin %2) to %3 Hz (bin %4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--since needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--tolerance needs selftest among the commands, or --golden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs selftest-plan among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--repeat needs board commands to repeat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--limit needs history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--golden-partial needs --golden</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Searching %n port(s)...</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>the real part was not fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bin %1 of the real part is not a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bins %1-%2 of the real part did not arrive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the imaginary part was not fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bin %1 of the imaginary part is not a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bins %1-%2 of the imaginary part did not arrive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the spectrum has fewer than 512 bins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bin %1 did not arrive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing at the fundamental, bin %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>passed</source>
        <comment>a step&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed</source>
        <comment>a step&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error</source>
        <comment>a step&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cut</source>
        <comment>a step&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skipped</source>
        <comment>a step&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; %2 — from %3 — test mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; %2 — from %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  —  serial %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  (the board)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>run %1 step %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual pages...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual pages: man quilvane, man quilvane-cli, man quilvane-board-sim</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--dut names one board: %1 boards were found, each kept under its own serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: quilvane-cli [--port PATH]... [--simulate [N]] [--data DIR] [--png FILE] [--csv FILE]
                    [--all] [--report FILE] [--json FILE] [--repeat N]
                    [--peaks N] [--mismatches] [--measure [--fundamental HZ]] [--limits FILE]
                    [--dut SERIAL] [--station NAME] [--operator NAME]
                    [--average N|exp:ALPHA] [--hold max|min]
                    [--wait-board SECONDS] [--reconnect] [--fetch-idle MS] [--fetch-timeout MS]
                    [--vectors LIST] [--tolerance LSB] [--diagnose] [--trace FILE] [--raw DIR]
                    [--db DB [--golden RUN[:STEP]]] COMMAND...
       quilvane-cli [--faults catalogue|all] [--vectors LIST] [--diagnose] selftest-matrix
       quilvane-cli [--faults catalogue|all] [--cover K] [--budget SECONDS] [--diagnose] selftest-plan
       quilvane-cli --write-vector NAME DIR
       quilvane-cli --db DB history [--board SERIAL|PORT] [--failed] [--since DATE] [--limit N]
       quilvane-cli --db DB show RUN | export RUN --csv FILE
       quilvane-cli --db DB yield [--since DATE] [--until DATE] [--station NAME] [--limits NAME]
                    [--json FILE]
       quilvane-cli --db DB trend MEASUREMENT [--since DATE] [--until DATE] [--station NAME]
                    [--limits NAME] --png FILE|--svg FILE [--histogram]
       quilvane-cli [--port PATH]... [--simulate] [--data DIR] [--listen ADDR:PORT] serve
COMMAND: test-input | normal-input | fft | real | imag | abs | run N | selftest |
         selftest-matrix | selftest-plan
  --port PATH   probe only this serial device (repeatable, in the order given)
  --simulate [N]  use N built-in simulated boards (1)
  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt
  --all         run the commands on every board found, all at once; lines
                start with the board&apos;s port; --png/--csv get the port&apos;s name
  --report FILE a JUnit XML report; --json FILE the same as JSON
  --repeat N    the command list N times on each board, then a summary
  --png FILE    write the plot after the last command that draws, as the suffix
                says: .png (also with none), .bmp, .jpg
  --csv FILE    write the last spectrum shown: bin, frequency_hz, the value shown,
                re, im, mag, dbfs (and expected_re, expected_im, mismatch in test mode)
  --peaks N     after abs, the N largest peaks of the magnitude
  --mismatches  after each verification, one line per mismatching bin
  --measure     after abs and each frame of a run, SNR, SINAD, THD, SFDR and ENOB
                of the largest tone in bins 2-511 (a run ends with their spread)
  --fundamental HZ  with --measure or --limits, the tone in the bin nearest HZ
  --limits FILE the measured figures held against a limits file (JSON); a figure
                outside its limits fails the step, one in its marginal band passes
  --dut SERIAL  the unit under test (the port&apos;s USB serial number)
  --station NAME, --operator NAME  the station (the host name) and the operator;
                the three are kept with every run and in every report
  --average N   a live run averages the power of the last N frames (2-256);
  --average exp:ALPHA  or exponentially, ALPHA the newest frame&apos;s weight (0-1]
  --hold max|min  a live run keeps the largest or smallest magnitude (repeatable)
  --wait-board SECONDS  with no board found, watch for one that long
  --reconnect   a live run waits for a lost board to come back and goes on
  --fetch-idle MS, --fetch-timeout MS  the fetch wait&apos;s bounds (2000, 10000)
  --vectors LIST  the self-test&apos;s vectors, comma-separated (default: the battery);
                quick (the default) and full name whole batteries
  --faults catalogue|all  the faults of the matrix and the plan (catalogue)
  --diagnose    selftest: the faults of --faults (all) that explain what the board
                returned; selftest-matrix: whether that names each fault; selftest-plan:
                vectors that also tell apart every two faults some vector can
  --cover K     the plan catches each fault with K vectors at least (2)
  --budget SECONDS  the plan stops before its board time passes this
  --tolerance LSB a vector within this many LSB of the exact DFT passes too;
                with --golden, a bin within this many LSB of the golden one
  --trace FILE  every write and read burst on the lines as it happens, a line each:
                T_MS DIR PORT HEX (DIR &gt; sent, &lt; received); - for standard error
  --raw DIR     each fetched block as received into DIR/real-K.bin, DIR/imag-K.bin
                (K counts the fetches of that part from 1)
  --write-vector NAME DIR  write the sample files of a vector and its model&apos;s
                result into DIR, and stop
  --db DB       keep every step of the run in a results store: an SQLite file, or
                postgresql://USER@HOST[:PORT]/DB (default: $QUILVANE_DB)
  --golden RUN[:STEP]  compare each fetched part bin by bin with the spectrum that
                run kept (at that step, or its last) in the store
  --golden-partial  with --golden, compare the bins of a kept part that came
                short (otherwise such a golden spectrum is refused)
history: the runs kept, newest first, one line each (--board SERIAL|PORT,
         --failed, --since DATE, --limit N); show RUN: its steps;
         export RUN --csv FILE: its last stored spectrum
yield: boards tested, passed first time, passed after retest and failed, the
         causes of failure and each limited figure&apos;s mean, sd and Cpk, over the
         runs that started from --since DATE and before --until DATE, of
         --station NAME and under the limits named --limits NAME (see docs/yield.md)
trend MEASUREMENT: the figure of each measured step over time with its limits,
         as --png FILE or --svg FILE; --histogram: its values&apos; histogram
selftest-matrix: the battery against every firmware fault of the simulator, in the
         process, a row per fault (--json FILE: the same as JSON); the vectors of
         the full battery unless --vectors says otherwise
selftest-plan: vectors chosen from a pool by greedy set cover, most catches per
         second of board time, in the process; a line per vector and the plan
run N: N frames of fft, real, imag and abs on the A/D input, one line each;
run 0: until SIGINT or SIGTERM.
serve: the board as a SCPI instrument on TCP until SIGINT or SIGTERM; prints
         &apos;listening on ADDR:PORT&apos; once the port is open (see docs/scpi.md)
  --listen ADDR:PORT  where serve listens (127.0.0.1:5025; port 0: any free one)
  -h, --help    this text; --version  the version and the board id it looks for
With no COMMAND, searches for the board and prints its port.
Exit status:
   0  done, and every verification matched
   1  a verification did not match
   2  no board found, or a board went away and did not come back
   3  a fetch ended without a full block
  64  usage error
  66  a sample or reference file could not be read
  69  serve could not listen on its address and port
  74  an output file could not be written (checked before the board is searched)
With --all, the worst over the boards (2, 3, 66, 1, 74, 0).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--until needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trend: unknown measurement %1 (one of %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--limits needs abs or run N among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--diagnose needs selftest, selftest-matrix or selftest-plan among the commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--until needs yield or trend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trend needs --png FILE or --svg FILE, one of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs trend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No limits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot use the limits %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits: %1, version %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits (*.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnose a failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnosing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passed first time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passed after retest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <comment>boards whose last run failed</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs</source>
        <comment>the tab of the stored runs</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yield</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Until:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Station:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any limits&apos; name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Boards and runs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retested board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs</source>
        <comment>a count of runs</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share of the failed runs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Figure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SD</source>
        <comment>standard deviation</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outside</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marginal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trend of:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Boards tested</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First-pass yield</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Final yield</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retests (runs)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retested boards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed runs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs without a DUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 histogram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 trend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>started</source>
        <comment>a trend&apos;s time axis</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>marginal band</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>low limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>high limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>marginal</source>
        <comment>a figure&apos;s outcome</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no limits</source>
        <comment>a figure without limits</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>steps</source>
        <comment>a histogram&apos;s count</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
