// go-processor-host: a processor host on Go's own TLS stack (crypto/tls, standard
// library only), for tests that check the host link against a TLS peer that is not
// OpenSSL. Go's TLS 1.3 server sends its session ticket in the same flight as its
// Finished.
//
// It listens on 127.0.0.1 (any free port), writes "listening on port N" on stdout, and
// serves each connection on its own: the TLS handshake with the given certificate and
// protocol version, then one request envelope (a two-byte big-endian length that counts
// itself, then the BinaryMsgReq XML). For each envelope read it writes
// "received <layout> <ClientRefNumber>" on stdout (layout "credit" or "reversal") and
// takes the next action of --answers (the last one stays for the rest): "approve" and
// "decline" answer with a BinaryMsgResp envelope whose Payload is the reply in the
// request's layout; "silent" never answers and holds the connection until the client
// goes. Every other wait is bounded: 30 s for the handshake and the envelope, 10 s for
// the client to close after the reply. It runs until it is killed.
package main

import (
	"crypto/tls"
	"encoding/binary"
	"errors"
	"flag"
	"fmt"
	"io"
	"net"
	"os"
	"strings"
	"sync"
	"time"
)

const (
	requestTime = 30 * time.Second // handshake and envelope
	closeTime   = 10 * time.Second // for the client to go after the reply
	fs          = "\x1c"
)

// script hands out the actions in order; the last one stays. Safe from any goroutine.
type script struct {
	mu      sync.Mutex
	actions []string
}

func (s *script) next() string {
	s.mu.Lock()
	defer s.mu.Unlock()
	action := s.actions[0]
	if len(s.actions) > 1 {
		s.actions = s.actions[1:]
	}
	return action
}

// out serialises the lines written on stdout.
var out sync.Mutex

func report(format string, args ...any) {
	out.Lock()
	defer out.Unlock()
	fmt.Printf(format+"\n", args...)
}

// elementValue is the text of the first <name>...</name> in text; empty when a tag is missing.
func elementValue(text, name string) string {
	open := "<" + name + ">"
	start := strings.Index(text, open)
	if start < 0 {
		return ""
	}
	start += len(open)
	end := strings.Index(text[start:], "</"+name+">")
	if end < 0 {
		return ""
	}
	return text[start : start+end]
}

func field(fields []string, number int) string {
	if number >= 1 && number <= len(fields) {
		return fields[number-1]
	}
	return ""
}

// isReversal tells a reversal by its processing code after "D1C" in field 3: a
// duplicate-check character "3" next to last.
func isReversal(fields []string) bool {
	field3 := field(fields, 3)
	if !strings.HasPrefix(field3, "D1C") {
		return false
	}
	code := field3[3:]
	if len(code) > 6 {
		code = code[:6]
	}
	return len(code) >= 2 && code[len(code)-2] == '3'
}

// hostReply is the reply to the host request: a reversal's, or a credit approval or decline.
func hostReply(request []string, reversal, declined bool) string {
	field1 := field(request, 1)
	storeID := "000000"
	if len(field1) >= 9 {
		storeID = field1[3:9]
	}
	stamp := time.Now().Format("060102150405")
	if reversal {
		return strings.Join([]string{field1, "REVERSED", stamp + "000"}, fs)
	}
	status, code, approval := "APPROVAL", "000", "A"+storeID[1:]
	if declined {
		status, code, approval = "DECLINE", "005", ""
	}
	return strings.Join([]string{field1, status, "", "R" + storeID, "", stamp + code, "Y", approval, "", "",
		"REF" + storeID, "", "M", "", ""}, fs)
}

var xmlEscaper = strings.NewReplacer("&", "&amp;", "<", "&lt;", ">", "&gt;")

func replyEnvelope(payload string) []byte {
	xml := "<BinaryMsgResp>\r\n<Version>1.0</Version>\r\n<StatusCode>0</StatusCode>\r\n" +
		"<StatusMsg>Success</StatusMsg>\r\n<Payload>" + xmlEscaper.Replace(payload) +
		"</Payload></BinaryMsgResp>\r\n"
	envelope := binary.BigEndian.AppendUint16(nil, uint16(len(xml)+2))
	return append(envelope, xml...)
}

// readEnvelope reads one length-prefixed envelope, the prefix included.
func readEnvelope(conn net.Conn) (string, error) {
	prefix := make([]byte, 2)
	if _, err := io.ReadFull(conn, prefix); err != nil {
		return "", err
	}
	total := int(binary.BigEndian.Uint16(prefix))
	if total < 2 {
		return "", errors.New("envelope length below its own prefix")
	}
	body := make([]byte, total-2)
	if _, err := io.ReadFull(conn, body); err != nil {
		return "", err
	}
	return string(prefix) + string(body), nil
}

func serve(conn *tls.Conn, answers *script) {
	defer conn.Close()
	if err := conn.SetDeadline(time.Now().Add(requestTime)); err != nil {
		return
	}
	if err := conn.Handshake(); err != nil {
		return // a start-up test connection, or a client that refused the certificate
	}
	envelope, err := readEnvelope(conn)
	if err != nil {
		return
	}
	request := strings.Split(elementValue(envelope, "Payload"), fs)
	reversal := isReversal(request)
	layout := "credit"
	if reversal {
		layout = "reversal"
	}
	report("received %s %s", layout, elementValue(envelope, "ClientRefNumber"))
	action := answers.next()
	if action == "silent" {
		// Held until the client goes; nothing is ever read, so nothing is answered.
		_ = conn.SetDeadline(time.Time{})
		_, _ = io.Copy(io.Discard, conn)
		return
	}
	if _, err := conn.Write(replyEnvelope(hostReply(request, reversal, action == "decline"))); err != nil {
		return
	}
	_ = conn.SetDeadline(time.Now().Add(closeTime))
	_, _ = io.Copy(io.Discard, conn) // until the client closes or the time is up
}

func main() {
	certFile := flag.String("cert", "", "the server certificate, PEM")
	keyFile := flag.String("key", "", "its private key, PEM")
	version := flag.String("tls", "1.3", "the one TLS version spoken: 1.2 or 1.3")
	answerList := flag.String("answers", "approve",
		"comma-separated actions for the envelopes in order (approve, decline, silent); the last one stays")
	flag.Parse()

	versions := map[string]uint16{"1.2": tls.VersionTLS12, "1.3": tls.VersionTLS13}
	tlsVersion, known := versions[*version]
	actions := strings.Split(*answerList, ",")
	for _, action := range actions {
		if action != "approve" && action != "decline" && action != "silent" {
			known = false
		}
	}
	if !known || flag.NArg() != 0 {
		fmt.Fprintln(os.Stderr, "go-processor-host: bad --tls or --answers")
		flag.Usage()
		os.Exit(2)
	}
	certificate, err := tls.LoadX509KeyPair(*certFile, *keyFile)
	if err != nil {
		fmt.Fprintln(os.Stderr, "go-processor-host:", err)
		os.Exit(1)
	}
	config := &tls.Config{
		Certificates: []tls.Certificate{certificate},
		MinVersion:   tlsVersion,
		MaxVersion:   tlsVersion,
	}
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		fmt.Fprintln(os.Stderr, "go-processor-host:", err)
		os.Exit(1)
	}
	report("listening on port %d", listener.Addr().(*net.TCPAddr).Port)
	answers := &script{actions: actions}
	for {
		conn, err := listener.Accept()
		if err != nil {
			fmt.Fprintln(os.Stderr, "go-processor-host: accept:", err)
			os.Exit(1)
		}
		go serve(tls.Server(conn, config), answers)
	}
}
